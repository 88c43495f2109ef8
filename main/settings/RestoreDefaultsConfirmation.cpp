/*
 * Asks whether to restore the defaults and holds the restore button back until a deadline on the
 * uptime clock. present() is the way in: it sets the deadline, attaches the panel as a sheet and
 * starts the timer that drives refreshCountdown. Confirming ends the sheet with response 1 and
 * both ways of cancelling end it with 0; the sheet's handler turns that into the bool for the
 * completion.
 */
#include "main/settings/RestoreDefaultsConfirmation.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

RestoreDefaultsConfirmation::RestoreDefaultsConfirmation(Clock &clock)
    : m_clock(clock), m_restore(new QPushButton), m_cancel(new QPushButton(L("取消")))
{
    // 1.
    setWindowTitle(L("恢复初始设置？"));
    setAccessibleName(windowTitle());

    // 2.
    auto *titleLabel = new QLabel(windowTitle());
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(settingsFont(14, QFont::DemiBold));
    auto *detailLabel =
        new QLabel(L("本机设置、样式、模式、提醒和定时休息将被重置。已保存的配置会保留。系统计划会暂停，规则仍保留。"));
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setWordWrap(true);
    detailLabel->setFont(settingsFont(13));

    // 3, 4, 5.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &RestoreDefaultsConfirmation::cancelConfirmation);
    // With auto-default on, a focused restore button would take Return as a click before
    // keyPressEvent could cancel.
    m_restore->setAutoDefault(false);
    m_restore->setProperty("destructive", true);
    // Leaves the seconds out, so the accessible name stays the same while the visible title counts
    // down.
    m_restore->setAccessibleName(L("恢复初始设置"));
    // The longer countdown title is set before the width is measured, so the fixed width has room
    // for it. A button hint of 310 gives 310 + 40 = 350, the 40 being the two side margins; hints
    // up to 292 leave the width at 332.
    m_restore->setText(L("恢复初始设置（%@ 秒）", QStringLiteral("3")));
    connect(m_restore, &QPushButton::clicked, this, &RestoreDefaultsConfirmation::confirm);
    for (QPushButton *button : {m_restore, m_cancel})
        button->setMinimumHeight(32);

    // 6.
    const int width = std::max(332, int(std::ceil(m_restore->sizeHint().width())) + 40);

    // 7.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    column->addWidget(titleLabel);
    column->addSpacing(9 - 6);
    column->addWidget(detailLabel);
    column->addSpacing(16 - 6);
    column->addWidget(m_restore);
    column->addWidget(m_cancel);
    titleLabel->setMaximumWidth(width - 40);
    detailLabel->setMaximumWidth(width - 40);

    // 8.
    setFixedWidth(width);
    adjustSize();
    m_cancel->setDefault(true);
    m_cancel->setFocus();
}

RestoreDefaultsConfirmation::~RestoreDefaultsConfirmation() = default;

// When it returns null, the completion is never called.
RestoreDefaultsConfirmation *RestoreDefaultsConfirmation::present(QWidget *window, Clock &clock,
                                                                  std::function<void(bool)> completion)
{
    // 1.
    if (!window || SettingsSheet::attachedSheet(window))
        return nullptr;
    // 2.
    auto *panel = new RestoreDefaultsConfirmation(clock);
    // The panel is created without a parent, so it would not inherit the window's palette.
    panel->setPalette(window->palette());
    // The deadline and the first refresh come before the sheet is shown, so the restore button is
    // already disabled when it appears.
    panel->m_unlockTime = clock.uptime() + 3;
    panel->refreshCountdown();
    // 3.
    SettingsSheet::begin(window, panel, [panel, completion = std::move(completion)](int response) {
        panel->m_timer.reset();
        if (completion)
            completion(response == 1);
    });
    // 4.
    panel->m_timer = clock.createTimer();
    panel->m_timer->setSingleShot(false);
    connect(panel->m_timer.get(), &ClockTimer::timeout, panel, &RestoreDefaultsConfirmation::refreshCountdown);
    // Ticks much faster than the title changes, so the seconds and the unlocking lag the clock by
    // about a tenth of a second at most.
    panel->m_timer->start(100);
    panel->m_cancel->setFocus();
    return panel;
}

void RestoreDefaultsConfirmation::refreshCountdown()
{
    // Rounds up, so 2.1 seconds left shows 3 and 0.05 still shows 1. The result drops below 1
    // exactly when the deadline is reached, which matches the test in confirm().
    const qint64 remaining = qint64(std::ceil(m_unlockTime - m_clock.uptime()));
    const QString title = remaining >= 1
                              ? L("恢复初始设置（%@ 秒）", QString::number(remaining))
                              : L("恢复初始设置");
    // Most ticks leave the title as it is; the check spares the button a needless update.
    if (m_restore->text() != title)
        m_restore->setText(title);
    m_restore->setEnabled(remaining < 1);
    if (remaining <= 0 && m_timer)
        m_timer.reset();
}

void RestoreDefaultsConfirmation::confirm()
{
    // Checks the clock itself instead of relying on the button being disabled, since this method
    // is public. A call before the deadline does nothing.
    if (m_clock.uptime() >= m_unlockTime)
        SettingsSheet::end(this, 1);
}

void RestoreDefaultsConfirmation::cancelConfirmation() { SettingsSheet::end(this, 0); }

// Used for Escape and for closing the window; the outcome equals that of the cancel button.
void RestoreDefaultsConfirmation::cancelOperation() { SettingsSheet::end(this, 0); }

void RestoreDefaultsConfirmation::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cancelConfirmation();
        event->accept();
        return;
    }
    // Handled here because QDialog would answer Escape with reject(), bypassing
    // SettingsSheet::end. On macOS, Qt reports the Command key as ControlModifier, so this also
    // covers Command-period.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Period && event->modifiers() & Qt::ControlModifier)) {
        cancelOperation();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RestoreDefaultsConfirmation::closeEvent(QCloseEvent *event)
{
    // Refuses the direct close and ends the sheet instead, so the completion hears about it as a
    // cancel.
    event->ignore();
    cancelOperation();
}
