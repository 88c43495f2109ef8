/*
 * Fills the page with the canvas colour, looked up for this widget at each paint and not cached.
 */
#include "main/settings/FlippedSettingsPage.h"

#include "main/settings/SettingsPalette.h"

#include <QPainter>

FlippedSettingsPage::FlippedSettingsPage(QWidget *parent) : QWidget(parent) {}

void FlippedSettingsPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsPalette::canvas().resolved(this));
}
