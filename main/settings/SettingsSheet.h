#pragma once

#include <QDialog>

#include <functional>

class QFileDialog;

// Our record of the one sheet (window-modal dialog) attached to a window.
// Many settings actions refuse while a window has a sheet, and a second
// sheet is never attached over the first.
class SettingsSheet
{
public:
    static QDialog *attachedSheet(const QWidget *window);
    static QWidget *parentWindow(const QDialog *sheet);

    // Attaches the dialog as the window's sheet and opens it; completion runs
    // once with the response when it ends, after which the dialog is deleted.
    // Refused (false, nothing happens) while the window has a sheet.
    static bool begin(QWidget *window, QDialog *sheet, std::function<void(int response)> completion);
    // Ends an attached sheet with the response; false when it is not attached.
    static bool end(QDialog *sheet, int response);
    // Raises the window and then its sheets, each over the one it is attached
    // to, and gives the keyboard to the last: raising a window alone would put
    // it over its own modal sheet, which then could not be reached.
    static void raiseWithSheets(QWidget *window);
    // Puts a wrapped note under a file panel's controls, as a save panel's
    // message. The panel becomes Qt's own: a desktop's panel takes no text.
    static void addFilePanelNote(QFileDialog *panel, const QString &note);
};
