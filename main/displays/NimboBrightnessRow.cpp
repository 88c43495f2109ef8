/*
 * Turns slider moves for one display into spaced brightness or contrast writes and shows what the
 * display reports back. A change passes from changeBrightness, which clamps it and marks it
 * pending, to commitBrightnessIfReady, which keeps a single write in flight and is called again by
 * its own timer and by the write's callback. Once nothing is pending, scheduleReadback waits and
 * refreshReading fetches a level, which handleReading accepts only if no newer change has come in.
 * render then stores that level in m_level, which the next write takes its limits and method from.
 */
#include "main/displays/NimboBrightnessRow.h"

#include "main/displays/NimboBrightnessSlider.h"
#include "main/displays/NimboSoftwareContrast.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "platform/Clock.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>

#include <cmath>

namespace {

using Method = NimboDisplayBrightness::ControlMethod;

QFont sized(QFont f, double points, QFont::Weight weight)
{
    f.setPointSizeF(points);
    f.setWeight(weight);
    return f;
}

// Wide enough for the longest label and source word of the language, the
// same in every row so that the sliders line up.
int labelColumnWidth(const QFont &label, const QFont &source)
{
    // A floor of 81 pixels: shorter words leave the column at this width, longer ones widen it by
    // their own advance plus 2 pixels of slack.
    int widest = 81;
    for (const char *key : {"亮度", "对比度"})
        widest = std::max(widest, QFontMetrics(label).horizontalAdvance(L(QString::fromUtf8(key))) + 2);
    for (const char *key : {"背光", "硬件", "软件", "软件调暗（短标签）", "受保护的背光（短标签）"})
        widest = std::max(widest, QFontMetrics(source).horizontalAdvance(L(QString::fromUtf8(key))) + 2);
    return widest;
}

} // namespace

// Every label and the slider must exist before render runs at the end, since render touches them
// all. With m_level still empty, a change signalled by the slider during construction is ignored
// by changeBrightness.
NimboBrightnessRow::NimboBrightnessRow(NimboDisplayBrightness &brightness, const Target &display, Feature feature,
                                       const QString &title, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_brightness(brightness), m_display(display), m_feature(feature), m_title(title),
      m_callbacks(std::move(callbacks))
{
    const double small = std::max(8.0, font().pointSizeF() - 1);
    m_value = new QLabel(this);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setFont(sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), small, QFont::Medium));
    m_value->setFixedWidth(43);
    m_controlLabel = new QLabel(this);
    m_controlLabel->setFont(sized(font(), small, QFont::Medium));
    m_controlSource = new QLabel(this);
    m_controlSource->setFont(sized(font(), 8, QFont::Normal));
    m_controlSource->setForegroundRole(QPalette::PlaceholderText);
    m_status = new QLabel(this);
    m_status->setFont(sized(font(), small, QFont::Normal));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    m_slider = new NimboBrightnessSlider(this);
    m_slider->commitsOnRelease = feature == Feature::contrast;
    m_slider->hide();
    connect(m_slider, &NimboBrightnessSlider::changed, this, &NimboBrightnessRow::changeBrightness);
    m_limitBadge = new QLabel(this);
    m_limitBadge->setFont(sized(font(), 8, QFont::DemiBold));
    m_limitBadge->setAlignment(Qt::AlignCenter);
    m_limitBadge->setStyleSheet(QStringLiteral("QLabel { color: palette(highlight); border-radius: 4px;"
                                               " background: rgba(0, 120, 215, 33); padding: 0 6px; }"));
    m_limitBadge->hide();

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 4, 16, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    int row = 0;
    if (feature == Feature::brightness) {
        auto *head = new QHBoxLayout;
        // The title lines up with the control labels below it.
        head->setSpacing(8);
        auto *icon = new QLabel(this);
        const QString symbol = m_brightness.isBuiltIn(display) ? QStringLiteral("laptopcomputer") : QStringLiteral("display");
        const QIcon tinted = NimboMenuSymbols::tinted(NimboMenuSymbols::icon(symbol), palette().color(QPalette::PlaceholderText));
        icon->setPixmap(tinted.pixmap(QSize(16, 16), devicePixelRatioF()));
        icon->setFixedSize(16, 16);
        auto *name = new QLabel(title, this);
        name->setFont(sized(font(), font().pointSizeF(), QFont::DemiBold));
        name->setToolTip(title);
        head->addWidget(icon);
        head->addWidget(name, 1);
        head->addWidget(m_limitBadge);
        grid->addLayout(head, row++, 0, 1, 3);
    } else {
        // A contrast row has no title line, so the badge gets a grid row of its own above the
        // value column.
        grid->addWidget(m_limitBadge, row++, 2, Qt::AlignRight);
        m_limitBadge->setVisible(false);
    }
    auto *labels = new QVBoxLayout;
    labels->setSpacing(0);
    labels->addWidget(m_controlLabel);
    labels->addWidget(m_controlSource);
    auto *labelBox = new QWidget(this);
    labelBox->setLayout(labels);
    labels->setContentsMargins(24, 0, 0, 0);
    // The 24 pixels are the left margin set above: a 16-pixel icon plus the 8-pixel spacing of the
    // title line.
    labelBox->setFixedWidth(24 + labelColumnWidth(m_controlLabel->font(), m_controlSource->font()));
    grid->addWidget(labelBox, row, 0);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_slider, 1);
    middle->addWidget(m_status, 1);
    grid->addLayout(middle, row, 1);
    grid->addWidget(m_value, row, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(326);

    // render must come first: without a level it writes the "cannot read" status, which the next
    // statement replaces with the "reading" text until the first answer arrives.
    render(std::nullopt, false);
    m_status->setText(feature == Feature::brightness ? L("正在读取亮度…") : L("正在读取对比度…"));
}

NimboBrightnessRow::~NimboBrightnessRow()
{
    *m_alive = false;
}

QString NimboBrightnessRow::formatPercent(int percent) { return localizedPercent(percent); }

bool NimboBrightnessRow::isBusy() const
{
    // These test whether a value is present, so a pending 0 percent counts as busy. The write
    // timer needs no test of its own, because it runs only while a percent is pending.
    return m_pendingPercent || m_writingPercent || m_readbackTimer;
}

void NimboBrightnessRow::retire()
{
    // Stops the row for good, as nothing sets the flag back. A write already in flight is not
    // cancelled: its callback still clears m_writingPercent and then stops at this flag, and late
    // readings are dropped by handleReading.
    m_wasReplaced = true;
    m_pendingPercent.reset();
    m_writeTimer.reset();
    m_readbackTimer.reset();
}

void NimboBrightnessRow::showEvent(QShowEvent *event)
{
    // A busy row is left alone because its write stream ends in a read-back anyway.
    QWidget::showEvent(event);
    if (!isBusy() && !m_wasReplaced)
        refreshReading(true);
}

// ---- Writing ---------------------------------------------------------------------

void NimboBrightnessRow::changeBrightness()
{
    // 1.
    if (!m_slider->isEnabled() || !m_callbacks.canAdjust || !m_callbacks.canAdjust() || !m_level)
        return;
    // 2.-3.
    const int v = m_slider->value();
    // The brightness slider spans 0 to 100 even when the level allows less. With a minimum of 20,
    // dragging to 10 gives v = 10 and c = 20: the label shows 10%, 20 is written, and 10 is kept
    // as the limited request so that the tooltip can explain the difference.
    const int c = std::clamp(v, m_level->minimumPercent(), m_level->maximumPercent());
    m_limitedRequest = v != c ? std::optional<int>(v) : std::nullopt;
    // 4.
    updateBrightnessLimitHint(v, false);
    m_value->setText(formatPercent(v));
    m_value->setToolTip(brightnessLimitHint().value_or(QString()));
    m_slider->setToolTip(softwareControlHint().value_or(QString()));
    // 5.
    if (!m_slider->isDragging())
        m_pendingIsDrag = false;
    // 6.
    if (m_pendingPercent ? *m_pendingPercent == c
                         : (m_writingPercent ? *m_writingPercent == c : c == m_lastSubmittedPercent.value_or(m_level->percent)))
        return;
    // 7.
    if (m_callbacks.onManualChange)
        m_callbacks.onManualChange();
    // Reached only when c differs from the newest target, which is the pending percent, else the
    // one being written, else the last submitted, else the reading. The new revision makes
    // handleReading drop a reading begun before this change, and keeps an older write's failure
    // from discarding the new pending percent.
    ++m_revision;
    // A read-back due now would show the old value; the write stream schedules a fresh one when it
    // ends.
    m_readbackTimer.reset();
    m_pendingPercent = c;
    // Only brightness without a guarded range is walked point by point. Contrast and guarded
    // levels go straight to the requested percent.
    m_pendingIsDrag = m_feature == Feature::brightness && !m_level->guardedRange && m_slider->isDragging();
    commitBrightnessIfReady();
}

// Starts the next write if none is in flight and no wait is running; otherwise it returns, leaving
// the pending percent for the callback or timer to pick up. Changes made meanwhile simply
// overwrite that percent, so intermediate values are skipped, not queued.
void NimboBrightnessRow::commitBrightnessIfReady()
{
    // 1.
    if (m_writingPercent || m_writeTimer || !m_pendingPercent || !m_level)
        return;
    // 2.
    const int requested = *m_pendingPercent;
    // The last submitted percent comes before the reading, because m_level is not refreshed until
    // the read-back.
    const int base = m_lastSubmittedPercent.value_or(m_level->percent);
    // 3.
    if (!m_callbacks.canAdjust || !m_callbacks.canAdjust() || requested == base) {
        // Either adjusting is no longer allowed or the target is already reached. Neither is a
        // failed write, so the read-back is scheduled as successful and shows no warning.
        m_pendingPercent.reset();
        scheduleReadback(true);
        return;
    }
    // 4.
    Clock &clock = m_brightness.hardware().clock;
    const double now = clock.uptime();
    if (now < m_earliestWrite) {
        // While this timer is set, further calls return at the top, so several slider moves share
        // one wait and the newest percent wins.
        m_writeTimer = clock.createTimer();
        m_writeTimer->setSingleShot(true);
        connect(m_writeTimer.get(), &ClockTimer::timeout, this, [this] {
            m_writeTimer.reset();
            commitBrightnessIfReady();
        });
        // The wait is a difference of large uptimes: rounding it up as it
        // comes would turn 75 ms into 76 and slow every spaced write.
        m_writeTimer->start(qint64(std::ceil(std::round((m_earliestWrite - now) * 1e6) / 1000)));
        return;
    }
    // 5. One point per write while dragging, so the display follows the drag.
    int next = requested;
    // From base 50 to a requested 53 this writes 51, 52 and 53 in turn. The request stays pending
    // until the step equals it, so each callback starts the next step.
    if (m_pendingIsDrag)
        next = base + (requested > base ? 1 : -1);
    // 6.
    if (!m_level->guardedRange && next == requested)
        m_pendingPercent.reset();
    // 7.
    m_writingPercent = next;
    // Counted from the start of the write, not its end: a write that takes longer than the spacing
    // is followed by the next one immediately.
    m_earliestWrite = now + (m_level->maximum ? kDDCSpacing : kOtherSpacing);
    // 8.
    const int r = m_revision;
    // Taken now, because the callback must judge the result by the kind of write that was sent,
    // whatever m_level holds by then.
    const bool guarded = m_level->guardedRange.has_value();
    // The callback may arrive after the row is destroyed. The row holds the only shared pointer,
    // so an expired weak one means that this must not be touched.
    std::weak_ptr<bool> alive = m_alive;
    const auto canAdjust = m_callbacks.canAdjust;
    m_brightness.writeManual(next, *m_level, m_display, guarded, guarded, canAdjust,
                             [this, alive, r, next, guarded](std::optional<Level> result, bool success) {
                                 if (alive.expired())
                                     return;
                                 // 1.
                                 m_writingPercent.reset();
                                 // A retired row clears its in-flight mark but starts neither
                                 // another write nor a read-back.
                                 if (m_wasReplaced)
                                     return;
                                 if (guarded) {
                                     // 2.
                                     if (success && result) {
                                         // A guarded write reports the level it reached, which may
                                         // differ from the one asked for, so that percent becomes
                                         // the next base. A pending percent that equals it is
                                         // done; a different one is written next.
                                         m_lastSubmittedPercent = result->percent;
                                         if (m_pendingPercent == result->percent)
                                             m_pendingPercent.reset();
                                     } else {
                                         // After a failed guarded write the request is given up,
                                         // and the read-back below reports the failure.
                                         m_pendingPercent.reset();
                                     }
                                 } else if (success) {
                                     // 3.
                                     m_lastSubmittedPercent = next;
                                 } else if (m_revision == r) {
                                     // No newer change came in, so the failure concerns the
                                     // current target. If it was the final value, nothing is left
                                     // to do. If it was a step of a drag, the rest of the walk is
                                     // dropped and the target itself is tried in one write.
                                     if (!m_pendingPercent || *m_pendingPercent == next)
                                         m_pendingPercent.reset();
                                     else
                                         m_pendingIsDrag = false;
                                 }
                                 // 4.
                                 if (!m_pendingPercent)
                                     scheduleReadback(success);
                                 else
                                     commitBrightnessIfReady();
                             });
}

void NimboBrightnessRow::scheduleReadback(bool succeeded)
{
    // Replacing the timer drops any earlier one, so the wait starts afresh. The outcome of the
    // write travels along and decides whether render shows a failure.
    m_readbackTimer = m_brightness.hardware().clock.createTimer();
    m_readbackTimer->setSingleShot(true);
    connect(m_readbackTimer.get(), &ClockTimer::timeout, this, [this, succeeded] {
        m_readbackTimer.reset();
        refreshReading(succeeded);
    });
    m_readbackTimer->start(kReadbackMs);
}

// ---- Reading ---------------------------------------------------------------------

void NimboBrightnessRow::refreshReading(bool succeeded)
{
    // Remembered so that a slider change made while the reading is under way makes it stale.
    const int r = m_revision;
    if (!m_callbacks.canAdjust || !m_callbacks.canAdjust())
        return handleReading(r, succeeded, std::nullopt);
    // When software dimming is in use, its percent is the brightness to show, and it is available
    // at once without asking the display.
    if (m_feature == Feature::brightness) {
        if (const auto dimmed = m_brightness.usableDimmingPercent(m_display))
            return handleReading(r, succeeded, Level::software(*dimmed));
    }
    std::weak_ptr<bool> alive = m_alive;
    m_brightness.readManual(m_display, m_feature, true, m_callbacks.canAdjust,
                            [this, alive, r, succeeded](std::optional<Level> level) {
                                if (!alive.expired())
                                    handleReading(r, succeeded, level);
                            });
}

void NimboBrightnessRow::handleReading(int revision, bool succeeded, std::optional<Level> level)
{
    // A reading taken before or during a write would make the slider jump back to an old value.
    if (m_wasReplaced || revision != m_revision || m_writingPercent || m_pendingPercent)
        return;
    // From here on the fresh reading is the base for comparing and stepping again.
    m_lastSubmittedPercent.reset();
    // The owner is also told when there is no level, as the optional is then empty.
    if (m_callbacks.saveReading)
        m_callbacks.saveReading(level);
    render(level, !succeeded);
    // Must follow render, which has just put the general "cannot read" text into the same label.
    if (!level && m_feature == Feature::contrast && m_brightness.softwareContrast().hasIncompatibleTransferTable(m_display))
        m_status->setText(L("当前色阶不可调"));
}

// The one place that changes m_level. It is set before the hints are built, because they read the
// member and not the argument.
void NimboBrightnessRow::render(std::optional<Level> level, bool failed)
{
    const bool contrast = m_feature == Feature::contrast;
    // 1.
    m_level = level;
    // 2.
    std::optional<int> shown;
    // With a range of 20 to 80, a request for 90 and a reading of 80, the label keeps showing 90%,
    // since 90 clamps to 80. A reading of 75, a failure or a missing level drops the request and
    // shows what was read.
    if (m_limitedRequest && !failed && level && level->guardedRange
        && level->percent == std::clamp(*m_limitedRequest, level->guardedRange->lower, level->guardedRange->upper)) {
        shown = m_limitedRequest;
    } else {
        m_limitedRequest.reset();
        if (level)
            shown = level->percent;
    }
    m_value->setText(shown ? formatPercent(*shown) : QString());
    // 3.
    m_controlLabel->setText(contrast ? L("对比度") : L("亮度"));
    m_controlSource->setVisible(level.has_value());
    updateBrightnessLimitHint(shown, failed);
    // 4.
    const QString failure = contrast ? L("未能调整对比度") : L("未能调整亮度");
    m_slider->setToolTip(failed ? failure : softwareControlHint().value_or(QString()));
    // 5.
    if (contrast && level)
        m_slider->setRange(level->minimumPercent(), level->maximumPercent());
    else
        m_slider->setRange(0, 100);
    // Set after the range, so that the value is placed on the new scale. Without a value the
    // slider keeps its old position.
    if (shown)
        m_slider->setValue(*shown);
    // 6.
    const bool usable = level && level->canAdjust;
    // Slider and status text share one cell, so exactly one of them is meant to show.
    m_slider->setVisible(usable);
    m_slider->setEnabled(usable);
    m_status->setVisible(!usable);
    // 7. Hardware contrast is written on release; software contrast and brightness live.
    m_slider->commitsOnRelease = contrast && (!level || level->controlMethod == Method::hardware);
    // 8.
    QString accessible;
    const bool software = level && level->controlMethod == Method::software;
    if (contrast)
        accessible = software ? L("%@ 的软件对比度", m_title) : L("%@ 的对比度", m_title);
    else
        accessible = software ? L("%@ 的软件调暗", m_title) : L("%@ 的亮度", m_title);
    if (level && !software)
        accessible += QStringLiteral(" · ") + (contrast ? L("硬件") : L("背光"));
    m_slider->setAccessibleName(accessible);
    // 9.
    if (failed)
        m_status->setText(failure);
    else if (contrast)
        m_status->setText(L("无法读取对比度"));
    else
        m_status->setText(level ? L("无法调整亮度") : L("无法读取亮度"));
    // 10.
    if (failed && usable) {
        // The status label is hidden while the slider is usable, so a failure has to appear beside
        // the value instead.
        m_value->setText(QStringLiteral("⚠ ") + m_value->text());
        m_value->setToolTip(failure);
    } else {
        m_value->setToolTip(brightnessLimitHint().value_or(QString()));
    }
}

// Called by render with the reading and by changeBrightness with the unclamped slider value, so
// the badge appears while the user is still dragging past a limit.
void NimboBrightnessRow::updateBrightnessLimitHint(std::optional<int> shown, bool failed)
{
    const bool contrast = m_feature == Feature::contrast;
    // 1.
    QString source;
    if (m_level) {
        const bool software = m_level->controlMethod == Method::software;
        source = contrast ? (software ? L("软件") : L("硬件")) : (software ? L("软件调暗") : L("背光"));
    }
    // 2.
    if (!m_level) {
        m_controlSource->clear();
        m_controlSource->setToolTip(QString());
    } else if (m_level->guardedRange) {
        // The narrow column gets a short label; the full wording goes into the tooltip.
        m_controlSource->setText(L("受保护的背光（短标签）"));
        m_controlSource->setToolTip(source + QStringLiteral(" · ") + L("受保护"));
    } else if (!contrast && m_level->controlMethod == Method::software) {
        m_controlSource->setText(L("软件调暗（短标签）"));
        m_controlSource->setToolTip(source);
    } else {
        m_controlSource->setText(source);
        m_controlSource->setToolTip(source);
    }
    // 3.
    const bool hidden = failed || !m_level || !m_level->canAdjust || !m_level->guardedRange || !shown
                        || (m_level->guardedRange->lower < *shown && *shown < m_level->guardedRange->upper);
    // With a range of 20 to 80, a shown 50 hides the badge, 80 or 90 shows the upper text and 20
    // or 10 the lower one.
    if (hidden) {
        m_limitBadge->hide();
        return;
    }
    m_limitBadge->setText(*shown >= m_level->guardedRange->upper ? L("最高可用背光") : L("最低可用背光"));
    m_limitBadge->setToolTip(softwareControlHint().value_or(QString()));
    m_limitBadge->setMaximumWidth(173);
    m_limitBadge->show();
}

std::optional<QString> NimboBrightnessRow::brightnessLimitHint() const
{
    if (!m_limitedRequest || !m_level || !m_level->guardedRange)
        return std::nullopt;
    const auto range = *m_level->guardedRange;
    // Relies on the request lying outside the range, as changeBrightness stores it only when
    // clamping altered it: anything not above the upper limit must be below the lower one.
    const int limit = *m_limitedRequest > range.upper ? range.upper : range.lower;
    return L("选择 %@，硬件亮度限制为 %@", formatPercent(*m_limitedRequest), formatPercent(limit));
}

// The most specific hint wins: a request cut off by a limit, then the software method, then the
// guarded range. An unguarded hardware level has none.
std::optional<QString> NimboBrightnessRow::softwareControlHint() const
{
    if (const auto limited = brightnessLimitHint())
        return limited;
    if (!m_level)
        return std::nullopt;
    if (!m_level->guardedRange) {
        if (m_level->controlMethod == Method::hardware)
            return std::nullopt;
        return m_feature == Feature::contrast ? L("对比度 · 软件") : L("软件调暗");
    }
    return L("硬件亮度范围：%@–%@", formatPercent(m_level->guardedRange->lower), formatPercent(m_level->guardedRange->upper));
}
