#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

// Keeps the X11 tray icon's window square in the slot its tray host gives
// it. Qt asks for a square of 22 of its own (scaled) pixels, so at twice the
// density a panel 22 device pixels thick gives a slot as wide as asked but
// half as tall, and the icon is drawn small in one half of it. Also names
// that window, for the tray host and assistive tools.
class TrayIconSlot : public QObject
{
    Q_OBJECT
public:
    // Watches the application for the tray icon's window; once is enough.
    static void install();
    // The side of the square to ask for once the host gave `slot`: its
    // shorter side, the panel's thickness; none while the slot is square.
    static std::optional<int> side(const QSize &slot);
    // The name of the icon's window (its title and accessible name), now and
    // for a window made later.
    static void setName(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
