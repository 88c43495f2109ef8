#pragma once

// Helpers for checks on a real Wayland compositor started by
// tests/support/run-on-wayland.sh, whose background is magenta.

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

namespace WaylandTest {

// The compositor, as the script names it: sway, mutter or kwin.
inline QString compositor() { return qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR"); }

inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One output as the compositor shows it (grim, on wlroots), or null.
inline QImage shootOutput(const QString &name)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-o"), name, QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

// The bounding size of all outputs, which absolute pointer positions span.
inline QSize outputLayoutSize()
{
    QRect layout;
    for (const QScreen *screen : QGuiApplication::screens())
        layout |= screen->geometry();
    return layout.size();
}

inline bool isBackground(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200; }

} // namespace WaylandTest
