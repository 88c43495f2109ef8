/*
 * Builds a question with an action and a cancel button and shows it as a sheet on a window.
 * Buttons, keys and the window's close all end the sheet through SettingsSheet::end() with 1 for
 * the action or 0 for cancel, and the callback set up in present() turns that number into commit
 * or onCancel. An optional countdown keeps the action disabled until a deadline on the given clock
 * has passed.
 */
#include "main/settings/SettingsActionConfirmation.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
QLabel *wrappingLabel(const QString &text, const QFont &font)
{
    auto *label = new QLabel(text);
    // Plain text shows any markup in a title or detail as typed instead of interpreting it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // The panel's width of 332 less its two margins of 20.
    label->setMaximumWidth(292);
    return label;
}
} // namespace

SettingsActionConfirmation::SettingsActionConfirmation(Clock &clock, const QString &title,
                                                       const std::optional<QString> &detail,
                                                       const QString &actionTitle, bool destructive)
    : m_clock(clock), m_isDestructive(destructive), m_actionTitle(actionTitle), m_action(new QPushButton(actionTitle)),
      m_cancel(new QPushButton(L("取消")))
{
    // 1.
    setWindowTitle(title);
    setAccessibleName(title);

    // 2.
    QLabel *titleLabel = wrappingLabel(title, settingsFont(14, QFont::DemiBold));

    // 3, 4, 5. Return reaches the panel, which decides (keyPressEvent).
    m_action->setAutoDefault(false);
    m_action->setProperty("destructive", destructive);
    connect(m_action, &QPushButton::clicked, this, &SettingsActionConfirmation::confirm);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &SettingsActionConfirmation::cancelConfirmation);
    for (QPushButton *button : {m_action, m_cancel})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // 6.
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_action);
    buttonRow->addWidget(m_cancel);

    // 7, 8, 9, 10.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addWidget(titleLabel);
    QWidget *lastLabel = titleLabel;
    // An empty detail counts as none, so it leaves no blank line.
    if (detail && !detail->isEmpty()) {
        lastLabel = wrappingLabel(*detail, settingsFont(13));
        column->addWidget(lastLabel);
        m_hasDetail = true;
    }
    // The layout adds its own spacing of 8 to this, which makes the gap above the buttons 16.
    column->addSpacing(16 - 8);
    column->addWidget(buttons);
    Q_UNUSED(lastLabel);

    // 11.
    setFixedWidth(332);
    adjustSize();

    // 12.
    m_cancel->setDefault(true);
    m_cancel->setFocus();
}

SettingsActionConfirmation::~SettingsActionConfirmation() = default;

SettingsActionConfirmation *SettingsActionConfirmation::present(QWidget *window, Clock &clock, const QString &title,
                                                                const std::optional<QString> &detail,
                                                                const QString &actionTitle, bool destructive,
                                                                double enableAfter, std::function<void()> onCancel,
                                                                std::function<void()> commit)
{
    // 1.
    if (!window || SettingsSheet::attachedSheet(window))
        return nullptr;
    // 2.
    auto *panel = new SettingsActionConfirmation(clock, title, detail, actionTitle, destructive);
    // The panel is created without a parent, so it takes the window's colours explicitly.
    panel->setPalette(window->palette());
    // 3.
    if (enableAfter > 0)
        panel->beginCountdown(enableAfter);
    // 4.
    SettingsSheet::begin(window, panel,
                         [panel, onCancel = std::move(onCancel), commit = std::move(commit)](int response) {
                             // The countdown stops before the callbacks run. Any response other
                             // than 1 counts as cancel, and either callback may be empty.
                             panel->m_timer.reset();
                             if (response == 1) {
                                 if (commit)
                                     commit();
                             } else if (onCancel) {
                                 onCancel();
                             }
                         });
    panel->m_cancel->setFocus();
    return panel;
}

void SettingsActionConfirmation::beginCountdown(double enableAfter)
{
    // 1.
    m_deadline = m_clock.uptime() + enableAfter;
    // 2.
    m_action->setText(L("%@ 秒后可开启", QString::number(qint64(std::ceil(enableAfter)))));
    m_action->setEnabled(false);
    // 3. Return then does nothing, during the countdown and afterwards.
    if (!m_isDestructive) {
        // keyPressEvent() reads this flag and swallows Return once it is false. A destructive
        // question keeps cancel as its default.
        m_hasDefaultButton = false;
        m_cancel->setDefault(false);
    }
    // 4.
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &ClockTimer::timeout, this, &SettingsActionConfirmation::tick);
    // Five looks per second keep the shown number close to the clock, where one per second could
    // show a number late or skip it.
    m_timer->start(200);
}

void SettingsActionConfirmation::tick()
{
    // Rounded up, so the action opens only when the deadline is reached. With 3 seconds from
    // uptime 100 the deadline is 103: at 100.2 the 2.8 left show as 3, at 102.1 the 0.9 left show
    // as 1, and at 103 the result is 0 and the button is enabled.
    const double remaining = std::ceil(m_deadline - m_clock.uptime());
    if (remaining < 1) {
        m_action->setText(m_actionTitle);
        m_action->setEnabled(true);
        // Once open, an ordinary action takes the highlight colours; a destructive one keeps its
        // look.
        if (!m_isDestructive) {
            QPalette accent = m_action->palette();
            accent.setColor(QPalette::Button, palette().color(QPalette::Highlight));
            accent.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
            m_action->setPalette(accent);
        }
        m_timer.reset();
        return;
    }
    m_action->setText(L("%@ 秒后可开启", QString::number(qint64(remaining))));
}

void SettingsActionConfirmation::confirm()
{
    // Holds for any caller, not just the button: during the countdown nothing is confirmed.
    if (m_action->isEnabled())
        SettingsSheet::end(this, 1);
}

void SettingsActionConfirmation::cancelConfirmation() { SettingsSheet::end(this, 0); }

void SettingsActionConfirmation::cancelOperation() { SettingsSheet::end(this, 0); }

void SettingsActionConfirmation::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        // A destructive question is never confirmed from the keyboard; Return
        // otherwise fires the default button, which is cancel, while there is one.
        if (m_isDestructive || m_hasDefaultButton)
            cancelConfirmation();
        // Accepted even when nothing was done, so QDialog does not get the key and press a default
        // button itself.
        event->accept();
        return;
    }
    // Handled here because QDialog would answer Escape by rejecting the dialog itself, past
    // SettingsSheet::end(). Control with the full stop cancels as well.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Period && event->modifiers() & Qt::ControlModifier)) {
        cancelOperation();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsActionConfirmation::closeEvent(QCloseEvent *event)
{
    // The window's own closing is refused and becomes a cancel, so the sheet ends with a response
    // like any other.
    event->ignore();
    cancelOperation();
}
