#include "main/settings/SettingsSeparatorLine.h"

#include "main/settings/SettingsPalette.h"

#include <QPainter>

SettingsSeparatorLine::SettingsSeparatorLine(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsSeparatorLine::paintEvent(QPaintEvent *)
{
    // One pixel in the middle of whatever height the list gives it.
    QPainter(this).fillRect(QRect(0, (height() - 1) / 2, width(), 1), SettingsPalette::separator(this));
}
