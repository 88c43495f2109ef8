/*
 * Holds the one process-wide factory through which create() makes players, guarded by a mutex, and
 * the script that turns a page's video events into playing and paused reports.
 */
#include "main/media/NimboEmbeddedPlayerWeb.h"

#include <QMutex>

namespace {

struct Registered
{
    QMutex mutex;
    NimboEmbeddedPlayerWeb::Factory factory;
};

Registered &registered()
{
    static Registered r;
    return r;
}

} // namespace

void NimboEmbeddedPlayerWeb::setFactory(Factory factory)
{
    QMutexLocker lock(&registered().mutex);
    registered().factory = std::move(factory);
}

std::unique_ptr<NimboEmbeddedPlayerWeb> NimboEmbeddedPlayerWeb::create(bool autoPlay)
{
    Factory factory;
    {
        // The factory is copied under the lock and called after it is released; the mutex is not
        // recursive, so a factory that came back to setFactory() or create() would otherwise
        // deadlock.
        QMutexLocker lock(&registered().mutex);
        factory = registered().factory;
    }
    return factory ? factory(autoPlay) : nullptr;
}

QString NimboEmbeddedPlayerWeb::playbackScript()
{
    // Media events do not bubble, so the document listens in the capture phase. A further video
    // event cancels the waiting pause, and 'seeked' starts the wait again if the video is still
    // paused.
    return QStringLiteral(R"JS((function () {
  var pendingPause = null;
  function report(playing) { if (window.nimboPlayback) window.nimboPlayback(playing); }
  function handle(event) {
    var video = event.target;
    if (!(video instanceof HTMLVideoElement)) return;
    if (pendingPause !== null) { clearTimeout(pendingPause); pendingPause = null; }
    switch (event.type) {
    case 'playing': report(true); break;
    case 'ended': case 'emptied': report(false); break;
    case 'pause': case 'seeked':
      if (video.paused && !video.seeking) {
        pendingPause = setTimeout(function () {
          pendingPause = null;
          if (video.paused && !video.seeking) report(false);
        }, 250);
      }
      break;
    }
  }
  ['playing', 'pause', 'seeked', 'ended', 'emptied'].forEach(function (type) {
    document.addEventListener(type, handle, true);
  });
})();)JS");
}
