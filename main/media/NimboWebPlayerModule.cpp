// The entries of the online-video module: the helper process that the
// "nimbrella" launcher runs for "--web-player", and the engine made in the
// program itself where the helper's view cannot join a cover.
#include "main/media/NimboWebEnginePlayer.h"
#include "main/media/NimboWebPlayerHelper.h"

#include <QQuickWindow>

extern "C" __attribute__((visibility("default"))) int nimbrella_web_player_main(int argc, char **argv)
{
    return NimboWebPlayerHelper::main(argc, argv);
}

extern "C" __attribute__((visibility("default"))) NimboEmbeddedPlayerWeb *nimbrella_web_player_create(bool autoPlay)
{
    // Drawn by software into the cover's own backing store: a cover shown
    // through a layer surface copies that store, and the engine needs no GL
    // context shared since start-up, which the program does not make.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software);
    return new NimboWebEnginePlayer(autoPlay);
}
