// A test player on the session bus for looking at the player card by hand:
// fake-mpris-player NAME TITLE ARTIST [ARTWORK-FILE]; runs until killed.
#include "support/FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: fake-mpris-player NAME TITLE ARTIST [ARTWORK-FILE]\n");
        return 2;
    }
    FakeMprisPlayer player(args.at(1));
    if (!player.isRegistered()) {
        std::fprintf(stderr, "could not register %s\n", qPrintable(player.busName()));
        return 1;
    }
    FakeMprisPlayer::State state;
    state.metadata = FakeMprisPlayer::track(args.at(2), args.at(3), QStringLiteral("/org/nimbrella/track/1"),
                                            215'000'000,
                                            args.size() > 4 ? QUrl::fromLocalFile(args.at(4)).toString() : QString());
    state.position = 62'000'000;
    state.volume = 0.6;
    player.setState(state);
    return app.exec();
}
