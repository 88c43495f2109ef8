/*
 * Wraps a PIN challenge in a dark, always-on-top window sized around it, then centres that window
 * on the pointer's screen and asks for the keyboard.
 */
#include "main/restore/NimboOfflinePINPanel.h"

#include "main/shell/Localization.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

NimboOfflinePINPanel::NimboOfflinePINPanel(QWidget *challenge)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(L("验证 Nimbrella PIN"));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setAutoFillBackground(true);
    // The panel now owns the challenge and measures it only once, so its size must be final: 326
    // by 142 gives 358 by 170.
    challenge->setParent(this);
    challenge->move(16, 14);
    setFixedSize(challenge->width() + 32, challenge->height() + 28);
}

void NimboOfflinePINPanel::present()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}
