/*
 * Widens a message box by adding an invisible row to its grid layout, as wide as the title in bold
 * plus a fixed allowance.
 */
#include "main/settings/SettingsAlert.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

constexpr int kTitleBarButtonsWidth = 160;

} // namespace

void SettingsAlert::keepRoomForTitle(QMessageBox *alert)
{
    auto *grid = qobject_cast<QGridLayout *>(alert->layout());
    if (!grid)
        return;
    QFont bold = alert->font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + kTitleBarButtonsWidth;
    // A new last row across the columns, so the existing cells keep their places.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
