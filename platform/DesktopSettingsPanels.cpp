/*
 * Turns a panel and a list of desktop names into a command line through a fixed table, and starts
 * it detached. open() relies on the one-argument command(), which takes the names from the
 * environment and passes them to the two-argument one.
 */
#include "platform/DesktopSettingsPanels.h"

#include <QProcess>
#include <QStandardPaths>

namespace DesktopSettingsPanels {

namespace {

struct DesktopPanels {
    const char *desktop; // a name XDG_CURRENT_DESKTOP lists
    // In each pair the program comes first, then its single argument; a null argument means none,
    // a null program that no panel is known.
    const char *display[2];
    const char *notifications[2];
    const char *lockScreen[2];
};

constexpr DesktopPanels kDesktops[] = {
    {"GNOME", {"gnome-control-center", "display"}, {"gnome-control-center", "notifications"},
     {"gnome-control-center", "privacy"}},
    {"KDE", {"systemsettings", "kcm_kscreen"}, {"systemsettings", "kcm_notifications"},
     {"systemsettings", "kcm_screenlocker"}},
    {"X-Cinnamon", {"cinnamon-settings", "display"}, {"cinnamon-settings", "notifications"},
     {"cinnamon-settings", "screensaver"}},
    {"XFCE", {"xfce4-display-settings", nullptr}, {"xfce4-notifyd-config", nullptr},
     {"xfce4-screensaver-preferences", nullptr}},
    {"MATE", {"mate-display-properties", nullptr}, {"mate-notification-properties", nullptr},
     {"mate-screensaver-preferences", nullptr}},
    {"LXQt", {"lxqt-config-monitor", nullptr}, {"lxqt-config-notificationd", nullptr}, {nullptr, nullptr}},
};

const char *const *entry(const DesktopPanels &d, Panel panel)
{
    switch (panel) {
    case Panel::display: return d.display;
    case Panel::notifications: return d.notifications;
    case Panel::lockScreen: return d.lockScreen;
    }
    return d.display;
}

} // namespace

std::optional<QStringList> command(Panel panel, const QString &desktop)
{
    const QStringList names = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Names are tried in the order given: with "ubuntu:GNOME" the first matches no row and the
    // second picks the GNOME one.
    for (const QString &name : names)
        for (const DesktopPanels &d : kDesktops) {
            if (name.compare(QLatin1String(d.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const char *const *e = entry(d, panel);
            // The first known desktop decides. With LXQt's lock screen the search ends here, and
            // later names are not tried.
            if (!e[0])
                return std::nullopt;
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(e[0]));
            if (program.isEmpty())
                return std::nullopt;
            QStringList line{program};
            if (e[1])
                line << QString::fromLatin1(e[1]);
            return line;
        }
    return std::nullopt;
}

std::optional<QStringList> command(Panel panel)
{
    return command(panel, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

bool open(Panel panel)
{
    const auto line = command(panel);
    // command() puts the program first, so a returned line is never empty; mid(1) is an empty list
    // for XFCE's panels.
    return line && QProcess::startDetached(line->first(), line->mid(1));
}

} // namespace DesktopSettingsPanels
