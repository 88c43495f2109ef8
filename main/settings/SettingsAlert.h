#pragma once

class QMessageBox;

// Alerts shown as settings sheets.
namespace SettingsAlert {

// A short message makes a narrow alert, whose title the window manager then
// cuts in the middle: this keeps room for the whole title, in the bold face
// title bars often use, beside the title bar's icon and buttons.
void keepRoomForTitle(QMessageBox *alert);

} // namespace SettingsAlert
