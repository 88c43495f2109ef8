/*
 * Hosts the reminder list in a top-level window, fits the window's height to the list and attaches
 * the date and editor sheets. The content reports its natural height through onHeightChange;
 * fitContent() turns it into a window height and runs again when the window is shown or changes
 * screen. Both present methods do nothing while the window is hidden or already has a sheet, and
 * closing or hiding the list through this class ends an attached sheet first.
 */
#include "main/settings/NimboReminderListWindow.h"

#include "main/notices/NimboReminderDateEditor.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/ReturnPressesButtons.h"
#include "main/shell/WindowCloseKeys.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kListMinimumWidth = 446;
constexpr int kListMinimumHeight = 90;
constexpr int kListMaximumHeight = 420;
constexpr int kDateSheetWidth = 332;
} // namespace

NimboReminderListWindow::NimboReminderListWindow(Clock &clock, const NimboReminderListSnapshot &snapshot,
                                                 std::function<void(const Action &)> onAction)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("NimboReminderListWindow"));
    setWindowTitle(L("提醒"));
    setMinimumSize(kListMinimumWidth, kListMinimumHeight);
    resize(550, 170);
    WindowCloseKeys::install(this);
    ReturnPressesButtons::install(this);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_content = new NimboReminderListContent(clock, snapshot, std::move(onAction), this);
    stack->addWidget(m_content);
    QPointer<NimboReminderListWindow> self(this);
    // The content already measures itself while it is constructed but reports on a later turn of
    // the event loop, so a callback set here still receives the first height.
    m_content->onHeightChange = [self](double height) {
        if (!self)
            return;
        self->measuredHeight = height;
        self->fitContent();
    };
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

NimboReminderListWindow::~NimboReminderListWindow() = default;

QDialog *NimboReminderListWindow::attachedSheet() const { return SettingsSheet::attachedSheet(this); }

// Rounds the measured height up and keeps it between the minimum and the smaller of the list
// maximum and the screen's room. With 800 available, 28 of chrome and a minimum of 90, a measured
// 610.2 gives 420; with 300 available it gives 240. The outer max() keeps the upper bound from
// falling below the minimum, which std::clamp() requires.
int NimboReminderListWindow::fittedContentHeight(double measured, std::optional<int> availableHeight, int chromeHeight,
                                                 int minimumHeight)
{
    const int available = availableHeight.value_or(500);
    const int upper = std::max(minimumHeight, std::min(available - chromeHeight - 32, kListMaximumHeight));
    return std::clamp(int(std::ceil(measured)), minimumHeight, upper);
}

void NimboReminderListWindow::fitContent()
{
    // 1.
    if (!measuredHeight || *measuredHeight <= 0)
        return;
    // 2, 3.
    const QRect frame = frameGeometry();
    const int chrome = std::max(0, frame.height() - height());
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> visible = shown ? std::optional(shown->availableGeometry()) : std::nullopt;
    // 4, 5, 6.
    const int target = fittedContentHeight(*measuredHeight, visible ? std::optional(visible->height()) : std::nullopt,
                                           chrome, minimumHeight());
    if (std::abs(height() - target) < 1)
        return;
    // 7, 8. The top edge stays; the frame stays on the screen.
    int top = frame.top();
    // QRect::bottom() is one less than top plus height, hence the + 1. On a screen from 0 to 800,
    // a frame 448 high at 500 moves up to 352. The screen's top is applied last, so a frame taller
    // than the screen keeps its title bar visible.
    if (visible)
        top = std::max(visible->top(), std::min(visible->bottom() + 1 - (target + chrome), top));
    const int dy = top - frame.top();
    // setGeometry() works on the area inside the frame, so the frame's shift is added to the inner
    // position instead of setting the frame's top directly.
    setGeometry(geometry().x(), geometry().y() + dy, width(), target);
}

void NimboReminderListWindow::presentDatePicker(double initialDate, std::function<bool(double)> onSave)
{
    // 1.
    if (!isVisible() || attachedSheet())
        return;
    // 2-5.
    auto *sheet = new QDialog;
    sheet->setObjectName(QStringLiteral("reminderDateSheet"));
    sheet->setWindowTitle(L("提醒日期和时间"));
    sheet->setAutoFillBackground(true);
    QPalette background = sheet->palette();
    background.setColor(QPalette::Window, SettingsPalette::canvas().resolved(this));
    sheet->setPalette(background);
    // The editor's callbacks hold a guarded pointer, so a late call after the sheet is gone does
    // nothing. Saving ends the sheet only if onSave returns true; a refused date leaves it open.
    QPointer<QDialog> weakSheet(sheet);
    NoticeCardContext context;
    context.environment.dark = SettingsPalette::isDark(this);
    Clock *clock = &m_clock;
    context.now = [clock] { return Clock::referenceSeconds(clock->now()); };
    auto *editor = new NimboReminderDateEditor(
        initialDate,
        [weakSheet] {
            if (weakSheet)
                SettingsSheet::end(weakSheet, QDialog::Rejected);
        },
        [weakSheet, onSave = std::move(onSave)](double date) {
            if (weakSheet && onSave && onSave(date))
                SettingsSheet::end(weakSheet, QDialog::Accepted);
        },
        context, sheet);
    // The sheet starts with the initial date chosen.
    editor->select(initialDate);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(editor);
    sheet->setFixedWidth(kDateSheetWidth);
    sheet->adjustSize();
    // 6.
    SettingsSheet::begin(this, sheet, {});
    editor->picker()->field()->setFocus();
}

void NimboReminderListWindow::presentEditor(const HealthReminder &reminder, NimboReminderDelivery delivery, bool isNew,
                                            bool allowsUnchangedPastDate,
                                            std::function<void(const HealthReminderEditor::Change &)> onEdit)
{
    // 1.
    if (!isVisible() || attachedSheet() || editor)
        return;
    // 2, 3.
    auto *sheet = new HealthReminderEditor(m_clock, reminder, delivery, isNew, false, allowsUnchangedPastDate);
    sheet->onEdit = std::move(onEdit);
    // Set before present(), whose callback resets it and so lets a later call pass the guard
    // above. If present() returns false, the sheet is deleted here and the pointer cleared.
    editor = sheet;
    QPointer<NimboReminderListWindow> self(this);
    if (!sheet->present(this, [self] {
            if (self)
                self->editor = nullptr;
        })) {
        editor = nullptr;
        delete sheet;
    }
}

void NimboReminderListWindow::closeList()
{
    // hide() sends no close event, so closeEvent() will not end the sheet for this path.
    if (QDialog *sheet = attachedSheet())
        SettingsSheet::end(sheet, QDialog::Rejected);
    hide();
}

void NimboReminderListWindow::closeEvent(QCloseEvent *event)
{
    // A pending sheet never outlives the closed list.
    if (QDialog *sheet = attachedSheet())
        SettingsSheet::end(sheet, QDialog::Rejected);
    QWidget::closeEvent(event);
}

void NimboReminderListWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The native window handle may not exist before the first show. The flag keeps repeated shows
    // from connecting the signal again.
    if (!m_watchesScreen && windowHandle()) {
        m_watchesScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { fitContent(); });
    }
    fitContent();
}
