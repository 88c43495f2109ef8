/*
 * Carries a colour pick from the request to its completion. pick() stores the completion and goes
 * one of two ways, through the portal or through a display chooser of its own; both end in
 * finish(), by way of answerWith() when there is a picture. A stored completion is what marks a
 * pick as running. Timers and dialogs answer from the event loop, so a step can arrive after its
 * pick has ended, and the later steps check for that first.
 */
#include "main/settings/ScreenPalettePicker.h"

#include "main/settings/ScreenPalette.h"
#include "main/shell/Localization.h"
#include "platform/DisplaySystem.h"
#include "platform/ScreenshotPortal.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ScreenPalettePicker::ScreenPalettePicker(DisplaySystem &displays, ScreenshotPortal *portal, QWidget *window,
                                         QObject *parent)
    : QObject(parent), m_displays(displays), m_portal(portal), m_window(window)
{
}

ScreenPalettePicker::~ScreenPalettePicker()
{
    // Released during a pick: the chooser goes, the completion is not called.
    m_completion = nullptr;
    closeChooser();
}

QDialog *ScreenPalettePicker::chooser() const { return m_chooser; }

void ScreenPalettePicker::pick(Completion completion)
{
    // 1.
    if (m_completion) {
        // The new caller hears of it at once through its own completion; the running pick is left
        // as it is.
        completion(Result::failure(CaptureError::busy));
        return;
    }
    // 2.
    m_completion = std::move(completion);
    // Raised before either way starts, since the portal callbacks keep this number to recognise
    // their pick.
    ++m_pickNumber;
    // 3, 4.
    if (m_portal)
        askPortal();
    else
        chooseDisplay();
}

void ScreenPalettePicker::askPortal()
{
    // The desktop shows its own chooser and asks for consent.
    const quint64 pick = m_pickNumber;
    // A portal that never answers must not leave the pick running for good.
    QTimer::singleShot(portalWait, this, [this, pick] {
        // The timer is not stopped when a pick ends, so both tests are needed. If pick 1 ends
        // after 10 seconds and pick 2 starts at 30, the timer of pick 1 still fires after two
        // minutes: a completion is stored then, but 1 is not 2.
        if (m_completion && pick == m_pickNumber)
            finish(Result::failure(CaptureError::unavailable));
    });
    m_portal->request(this, [this, pick](const ScreenshotPortal::Result &result) {
        if (!m_completion || pick != m_pickNumber)
            return;
        switch (result.outcome) {
        // No display is known on this way, so the picture's own size gives the proportions.
        case ScreenshotPortal::Outcome::picture: answerWith(result.picture, result.picture.size()); break;
        case ScreenshotPortal::Outcome::cancelled: finish(Result::cancelled()); break;
        case ScreenshotPortal::Outcome::unavailable: finish(Result::failure(CaptureError::unavailable)); break;
        case ScreenshotPortal::Outcome::failed: finish(Result::failure(CaptureError::noFrame)); break;
        }
    });
}

void ScreenPalettePicker::chooseDisplay()
{
    // Our chooser: one entry per connected display.
    auto *chooser = new QDialog(m_window);
    chooser->setWindowTitle(L("从屏幕取色…"));
    // The dialog deletes itself once it is done; m_chooser is a QPointer and turns null with it.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(chooser);
    auto *list = new QListWidget;
    list->setAccessibleName(L("显示器"));
    for (const DisplayInfo &display : m_displays.displays()) {
        auto *item = new QListWidgetItem(display.name, list);
        // The id travels with the entry, so the answer does not depend on row numbers matching the
        // displays later.
        item->setData(Qt::UserRole, display.id);
    }
    list->setCurrentRow(0);
    layout->addWidget(new QLabel(L("请选择显示器")));
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(L("好"));
    buttons->button(QDialogButtonBox::Cancel)->setText(L("取消"));
    // With no display connected there is no current row either, and only cancelling is left.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(list->count() > 0);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, chooser, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, chooser, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, chooser, &QDialog::accept);
    const QPointer<ScreenPalettePicker> self(this);
    // Runs for OK, a double click, Cancel and Escape alike; the response tells them apart.
    connect(chooser, &QDialog::finished, this, [self, list](int response) {
        if (!self || !self->m_completion)
            return;
        const QListWidgetItem *item = list->currentItem();
        if (response != QDialog::Accepted || !item) {
            self->finish(Result::cancelled());
            return;
        }
        // Read now, because the list belongs to the dialog and may be gone when the timer fires.
        const quint32 id = item->data(Qt::UserRole).toUInt();
        // The chooser must be gone from the screen before the picture is taken.
        QTimer::singleShot(200, self, [self, id] {
            if (self)
                self->capture(id);
        });
    });
    m_chooser = chooser;
    chooser->open();
}

void ScreenPalettePicker::capture(quint32 displayID)
{
    // The pick can have ended during the short wait after the chooser closed.
    if (!m_completion)
        return;
    // Looked up again, as the display may have been unplugged since the list was filled.
    const std::optional<DisplayInfo> display = m_displays.display(displayID);
    if (!display || display->frame.width() <= 0 || display->frame.height() <= 0) {
        finish(Result::failure(CaptureError::invalidDisplay));
        return;
    }
    answerWith(m_displays.grabDisplay(*display), display->frame.size());
}

void ScreenPalettePicker::answerWith(const QImage &picture, QSize frame)
{
    if (picture.isNull() || frame.isEmpty()) {
        finish(Result::failure(CaptureError::noFrame));
        return;
    }
    // The target size already follows the display's proportions, so the picture is simply
    // stretched to it: 3840 by 2160 becomes 128 by 72. colors() takes only 32-bit pictures, hence
    // the conversion.
    const QImage small = picture.scaled(ScreenPalette::captureSize(frame), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    const auto pair = ScreenPalette::colors(small);
    finish(pair ? Result{true, pair, std::nullopt} : Result::failure(CaptureError::noFrame));
}

void ScreenPalettePicker::finish(const Result &result)
{
    // 1, 2.
    if (!m_completion)
        return;
    // Taken out before it is called, so that it cannot run twice and may itself start the next
    // pick.
    const Completion completion = std::exchange(m_completion, nullptr);
    // 3, 4.
    closeChooser();
    // 5.
    completion(result);
}

void ScreenPalettePicker::closeChooser()
{
    if (QDialog *chooser = m_chooser.data()) {
        m_chooser = nullptr;
        // The handler of finished() must not hear this close, which is not an answer from the
        // user.
        chooser->disconnect(this);
        chooser->close();
    }
}
