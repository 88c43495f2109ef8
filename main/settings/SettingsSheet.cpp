#include "main/settings/SettingsSheet.h"

#include "platform/WindowActivation.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {
struct Attachment
{
    QPointer<QWidget> window;
    QPointer<QDialog> sheet;
};

QList<Attachment> &attachments()
{
    static QList<Attachment> list;
    return list;
}

void prune()
{
    attachments().removeIf([](const Attachment &a) { return !a.window || !a.sheet; });
}
} // namespace

QDialog *SettingsSheet::attachedSheet(const QWidget *window)
{
    prune();
    for (const Attachment &a : attachments())
        if (a.window == window)
            return a.sheet;
    return nullptr;
}

QWidget *SettingsSheet::parentWindow(const QDialog *sheet)
{
    prune();
    for (const Attachment &a : attachments())
        if (a.sheet == sheet)
            return a.window;
    return nullptr;
}

bool SettingsSheet::begin(QWidget *window, QDialog *sheet, std::function<void(int)> completion)
{
    if (!window || !sheet || attachedSheet(window))
        return false;
    attachments().append({window, sheet});
    sheet->setParent(window, sheet->windowFlags() | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, completion = std::move(completion)](int response) {
        attachments().removeIf([sheet](const Attachment &a) { return a.sheet == sheet; });
        sheet->deleteLater();
        if (completion)
            completion(response);
    });
    sheet->open();
    return true;
}

bool SettingsSheet::end(QDialog *sheet, int response)
{
    if (!sheet || !parentWindow(sheet))
        return false;
    sheet->done(response);
    return true;
}

void SettingsSheet::raiseWithSheets(QWidget *window)
{
    QWidget *front = window;
    if (!window)
        return;
    window->raise();
    QList<QPointer<QWidget>> sheets;
    for (QDialog *sheet = attachedSheet(window); sheet && sheet->isVisible(); sheet = attachedSheet(sheet)) {
        sheet->raise();
        front = sheet;
        sheets << sheet;
    }
    front->activateWindow();
    if (sheets.isEmpty())
        return;
    // A compositor that ignores raise() (sway) maps a window shown again
    // over its sheets, which it then blocks: once the window is on screen,
    // each sheet is brought back over it as a taskbar would, the last with
    // the keyboard.
    auto *wait = new QTimer(window);
    wait->setInterval(30);
    QObject::connect(wait, &QTimer::timeout, wait, [wait, window, sheets, waited = 0]() mutable {
        const QWindow *handle = window->windowHandle();
        if (!(handle && handle->isExposed()) && ++waited < 100)
            return;
        wait->deleteLater();
        if (!handle || !handle->isExposed())
            return;
        const bool onWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        QTimer::singleShot(50, window, [sheets, onWayland] {
            for (const QPointer<QWidget> &sheet : sheets) {
                if (!sheet || !sheet->isVisible())
                    continue;
                // On Wayland a window shown again is a new toplevel, and a
                // sheet's tie to it (which keeps the sheet above it on
                // mutter) went with the old one: shown anew, it is tied again.
                if (onWayland) {
                    sheet->hide();
                    sheet->show();
                }
                WindowActivation::showRequested(sheet);
            }
        });
    });
    wait->start();
}

void SettingsSheet::addFilePanelNote(QFileDialog *panel, const QString &note)
{
    panel->setOption(QFileDialog::DontUseNativeDialog);
    auto *layout = qobject_cast<QGridLayout *>(panel->layout());
    if (!layout)
        return;
    auto *label = new QLabel(note);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label, layout->rowCount(), 0, 1, layout->columnCount());
}
