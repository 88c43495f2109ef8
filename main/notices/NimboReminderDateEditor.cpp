/*
 * Builds a small form that turns a typed date into a selection in reference seconds and hands it
 * to the save callback. The picker's change callback and select() both set m_selection and then
 * call refresh(), which enables Save by canSave(). The button and the Return key both end in
 * save(), which tests the date again before calling out. The form does not close itself; that is
 * left to the owner's callbacks.
 */
#include "main/notices/NimboReminderDateEditor.h"

#include "main/notices/NoticeActionButton.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

NimboReminderDateEditor::NimboReminderDateEditor(double initialDate, std::function<void()> onCancel,
                                                 std::function<void(double)> onSave, const NoticeCardContext &context,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onCancel(std::move(onCancel))
    , m_onSave(std::move(onSave))
{
    const bool dark = context.environment.dark;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    auto *title = new QLabel(L("提醒日期和时间"), this);
    title->setFont(NoticeStyle::font(13, QFont::DemiBold));
    title->setTextFormat(Qt::PlainText);
    QPalette text = title->palette();
    text.setColor(QPalette::WindowText, NoticeStyle::primary(dark));
    title->setPalette(text);
    column->addWidget(title);

    m_picker = new NimboDateTimePicker(true, std::nullopt, L("提醒日期和时间"), this);
    m_picker->setFixedSize(177, 26);
    const QDateTime initial = Clock::fromReferenceSeconds(initialDate);
    // The field shows the initial date before onDateChange is set, so m_selection stays empty and
    // Save starts disabled until a change or select().
    m_picker->syncDate(initial);
    // Text that is no date leaves nothing selected, and Save waits.
    m_picker->onDateChange = [this](const std::optional<QDateTime> &chosen) {
        m_selection = chosen ? std::optional<double>(Clock::referenceSeconds(*chosen)) : std::nullopt;
        refresh();
    };
    column->addWidget(m_picker);
    // The focus waits for the event loop, because the form is built before its window is shown.
    // The picker may be gone by then, hence the QPointer, and a window still hidden is left alone.
    QTimer::singleShot(0, m_picker, [picker = QPointer<NimboDateTimePicker>(m_picker)] {
        if (picker && picker->window()->isVisible())
            picker->field()->setFocus(Qt::OtherFocusReason);
    });

    auto *hint = new QLabel(L("请选择未来的提醒时间"), this);
    hint->setFont(NoticeStyle::font(11));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    QPalette secondary = hint->palette();
    secondary.setColor(QPalette::WindowText, NoticeStyle::secondary(dark));
    hint->setPalette(secondary);
    column->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new NoticeActionButton(L("取消"), {false, 28, true, dark}, this);
    m_save = new NoticeActionButton(L("保存"), {true, 28, true, dark}, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_save, &QAbstractButton::clicked, this, &NimboReminderDateEditor::save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // This has to come after m_save is made, as refresh() uses it without a check.
    refresh();
}

void NimboReminderDateEditor::select(double date)
{
    m_picker->syncDate(Clock::fromReferenceSeconds(date));
    // Set here directly, so the selection does not depend on the picker reporting a date that was
    // put in by code.
    m_selection = date;
    refresh();
}

bool NimboReminderDateEditor::canSave() const
{
    const double now = m_context.now ? m_context.now() : Clock::referenceSeconds(QDateTime::currentDateTimeUtc());
    // The date must be strictly later: with now at 1000, a selection of 1000 is refused and 1001
    // is accepted. No selection is refused too.
    return m_selection && *m_selection > now;
}

void NimboReminderDateEditor::refresh() { m_save->setEnabled(canSave()); }

void NimboReminderDateEditor::save()
{
    // Time moves on while the editor is open: check again at the press.
    if (!canSave()) {
        // The chosen time has passed since the button was enabled, so the button is disabled to
        // match.
        refresh();
        return;
    }
    if (m_onSave)
        m_onSave(*m_selection);
}

void NimboReminderDateEditor::keyPressEvent(QKeyEvent *event)
{
    // Key_Enter is the keypad's key. Neither key looks at the button's state, so the check inside
    // save() is what stops an empty or past date.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QWidget::keyPressEvent(event);
}
