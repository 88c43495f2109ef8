#pragma once

// What the checks of the restore controls in the real program share, under
// an X11 window manager and on Wayland: the program started with the eye
// button kept shown, a rest over every display, and where the button and the
// password prompt are drawn.
#include "support/AutomationProcess.h"

#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/restore/RestoreSettingKeys.h"
#include "platform/AppPaths.h"
#include "platform/FileSecretStore.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QRect>
#include <QThread>

#include <functional>
#include <optional>

namespace RestoreControlsProcess {

// Displays resting now (asked only outside a protected rest, where
// automation answers nothing but the rest switch itself).
inline int restingDisplays(AutomationProcess &app)
{
    int resting = 0;
    const QJsonArray displays = app.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray();
    for (const QJsonValue &display : displays)
        resting += display.toObject().value(QStringLiteral("resting")).toBool() ? 1 : 0;
    return resting;
}

inline bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The real platform on `qtPlatform` ("xcb", "wayland"), the eye button kept
// shown; what the caller's own prepareSettings writes comes after, and
// `environment` adds to the program's.
inline void start(AutomationProcess &app, const QString &qtPlatform, bool verifyRestore, QHash<QString, QString> environment = {})
{
    app.prepareSettings = [verifyRestore, more = std::move(app.prepareSettings)](UserDefaults &settings) {
        settings.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("eye"));
        settings.setValue(QStringLiteral("restoreButtonAutoHide"), false);
        settings.setValue(QStringLiteral("verifyRestore"), verifyRestore);
        if (more)
            more(settings);
    };
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), qtPlatform);
    environment.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux"));
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, environment);
}

// Settings for a run whose rests end with `pin` (four digits), kept where
// the program's file store of secrets has it.
inline void preparePIN(AutomationProcess &app, const QString &pin)
{
    app.prepareSettings = [&app, pin](UserDefaults &settings) {
        settings.setValue(RestoreSettingKeys::kPINLength, 4);
        FileSecretStore store(app.home + QStringLiteral("/data/") + QLatin1String(AppPaths::kBundleIdentifier)
                              + QStringLiteral("/secrets"));
        EXPECT_FALSE(NimboRestorePINStore(store, QString::fromLatin1(AppPaths::kBundleIdentifier))
                         .save({NimboRestorePIN::record(pin, 4).bytes, {}}, 4));
    };
}

// A rest over every display; `displays` of them must be covered. The
// button comes to the display under the pointer, which the caller moves there first.
inline bool startRest(AutomationProcess &app, int displays)
{
    const QJsonObject started = app.result(QStringLiteral("set_rest_mode"),
                                           {{QStringLiteral("enabled"), true}, {QStringLiteral("scope"), QStringLiteral("all")}});
    return started.value(QStringLiteral("covered_displays")).toInt() == displays;
}

// The pupil of the eye button at the bottom of a display: white on the dark cover.
inline QPoint restoreButtonPupil(const QRect &display)
{
    const QRectF frame(display);
    return RestoreButtonPositions::frame(RestoreButtonPosition::bottom, frame, QSizeF(38, 38), QPointF(0.5, 1), frame)
        .center()
        .toPoint();
}

// A point on the password prompt's light ground in `shot`, a picture of one
// display, or none while it does not show. The prompt is a light card centred
// across the cover, moved up or down clear of the cover's text and clock as
// far as their sizes, the fonts and the scale take it; so it is looked for:
// the middle of the tallest band of rows light all across the display's
// middle, which the gaps between glyphs keep text and clock from ever being.
inline std::optional<QPoint> promptGround(const QImage &shot)
{
    // Narrower than the card (360 wide at the smallest scale) less its
    // rounded corners.
    const int middle = shot.width() / 2, half = 110;
    if (shot.isNull() || middle < half)
        return std::nullopt;
    auto lightRow = [&](int y) {
        for (int x = middle - half; x <= middle + half; x += 2)
            if (qGray(shot.pixel(x, y)) <= 200)
                return false;
        return true;
    };
    int bandTop = -1, bandHeight = 0;
    for (int y = 0; y < shot.height(); ++y) {
        if (!lightRow(y))
            continue;
        const int top = y;
        while (y + 1 < shot.height() && lightRow(y + 1))
            ++y;
        if (y + 1 - top > bandHeight) {
            bandTop = top;
            bandHeight = y + 1 - top;
        }
    }
    if (bandHeight < 6)
        return std::nullopt;
    return QPoint(middle, bandTop + bandHeight / 2);
}

} // namespace RestoreControlsProcess
