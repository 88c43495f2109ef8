/*
 * Builds the PIN form and drives it from the field's change and cancel callbacks. A complete entry
 * goes to the verify callback, and its result leads to an error message, a countdown or the finish
 * callback. A countdown locks the field and rereads its deadline on every tick until no seconds
 * remain. Hint text and error state are set first and restyle() then turns them into colours, so a
 * change to either has to be followed by that call. On a cover, the backdrop's luminance also
 * decides text colour and shadow.
 */
#include "main/restore/NimboPINChallengeView.h"

#include "main/restore/NimboPINField.h"
#include "main/restore/OpeningClickGuard.h"
#include "main/restore/ScreenReaderAlert.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/Clock.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace NimboRestorePIN;

namespace {

QString promptText(int length) { return L("输入 %@ 位 PIN", {QString::number(length)}); }
QString rejectedText(int remaining) { return L("PIN 不正确。还可尝试 %@ 次。", {QString::number(remaining)}); }
QString unavailableText() { return L("暂时无法验证 PIN，请重试。"); }
QString cooldownText(const QString &time) { return L("尝试次数已达上限，请在 %@ 后重试。", {time}); }

} // namespace

NimboPINChallengeView::NimboPINChallengeView(Clock &clock, int length, bool overlay, const std::optional<Deadline> &cooldown,
                                             Verify verify, Finish finish, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_overlay(overlay), m_verify(std::move(verify)), m_finish(std::move(finish))
{
    // 1, 2.
    m_field = new NimboPINField(length, L("Nimbrella PIN"),
                                overlay ? NimboPINField::Presentation::overlay : NimboPINField::Presentation::settings);
    // The widgets are created without a parent; adding them to the layout below makes this view
    // their owner.
    m_hint = new QLabel;
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    m_alert = new ScreenReaderAlert(this);
    m_cancel = new QPushButton(L("取消"));
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cancel->setMinimumSize(64, 32);
    // Reached by Tab, never by a click: a click of any button would give it
    // the keyboard, and the PIN typed next would go to it, not to the boxes.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    // 3. Type sizes are pixels, as in the settings window.
    QFont hintFont = m_hint->font();
    hintFont.setPixelSize(12);
    hintFont.setWeight(QFont::Medium);
    m_hint->setFont(hintFont);
    // 4-6.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, overlay ? 12 : 12, 12, 0);
    layout->setSpacing(0);
    // Only the form off a cover has a title. On a cover m_title stays null, which the size
    // calculation tests, and the hint carries the prompt.
    if (!overlay) {
        m_title = new QLabel(promptText(length));
        m_title->setAlignment(Qt::AlignCenter);
        QFont titleFont = m_title->font();
        titleFont.setPixelSize(15);
        titleFont.setWeight(QFont::DemiBold);
        m_title->setFont(titleFont);
        layout->addWidget(m_title);
        layout->addSpacing(10);
    } else {
        m_cancel->setFlat(true);
    }
    layout->addWidget(m_field, 0, Qt::AlignHCenter);
    layout->addSpacing(7);
    layout->addWidget(m_hint);
    layout->addStretch();
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // The designed frame, grown where a translation needs more: the whole
    // title on one line, and the longest hint (two lines at most) above the button.
    QSize frame = overlay ? QSize(368, 136) : QSize(326, 142);
    // Adds up the top margin, field, spacing, 4 pixels of slack and the button; the title and hint
    // are added below.
    int height = 12 + m_field->sizeHint().height() + 7 + 4 + std::max(m_cancel->minimumHeight(), m_cancel->sizeHint().height());
    if (m_title) {
        // The 24 is both side margins: a title 320 pixels wide widens the 326 frame to 344.
        frame.setWidth(std::max(frame.width(), m_title->sizeHint().width() + 24));
        height += m_title->sizeHint().height() + 10;
    }
    const QFontMetrics hintMetrics(hintFont);
    int hintHeight = hintMetrics.lineSpacing();
    // Every message the hint can show is measured at the final width, because the size is fixed
    // afterwards and cannot grow when a longer one appears. "60:00" is a sample time for the
    // measurement.
    for (const QString &text : {rejectedText(kMaxFailures - 1), unavailableText(), cooldownText(QStringLiteral("60:00")),
                                overlay ? promptText(length) : QString()})
        hintHeight = std::max(hintHeight, hintMetrics.boundingRect(QRect(0, 0, frame.width() - 24, 1 << 16),
                                                                   Qt::AlignCenter | Qt::TextWordWrap, text).height());
    height += std::min(hintHeight, 2 * hintMetrics.lineSpacing());
    setFixedSize(frame.width(), std::max(frame.height(), height));
    // 7.
    setTabOrder(m_field, m_cancel);
    // Cancelling from the field and from the button meet in cancelPressed(), where m_finished lets
    // only the first one through.
    m_field->onCancel = [this] { cancelPressed(); };
    m_field->onChange = [this] { fieldChanged(); };
    connect(m_cancel, &QPushButton::clicked, this, &NimboPINChallengeView::cancelPressed);
    m_openingClicks = new OpeningClickGuard(this);
    m_openingClicks->watch(m_cancel);
    // Until a backdrop colour is supplied it counts as unknown, which gives white text with the
    // stronger shadow.
    if (overlay)
        updateOverlayBackdrop(std::nullopt);
    clearHint();
    // Comes after clearHint(), which would otherwise overwrite the countdown text.
    if (cooldown)
        startCooldown(*cooldown);
}

NimboPINChallengeView::~NimboPINChallengeView() = default;

// window() is looked up at the moment of the call, so the view must already sit in the window
// whose coordinates the spot uses.
void NimboPINChallengeView::holdOpeningClicksAt(const QRect &spot) { m_openingClicks->holdAt(window(), spot); }

void NimboPINChallengeView::cancelPressed()
{
    if (m_finished)
        return;
    // Set before the callback runs, so a second cancel, even one made from inside it, does
    // nothing.
    m_finished = true;
    m_field->setAcceptsInput(false);
    clearInput();
    if (m_finish)
        m_finish(false);
}

void NimboPINChallengeView::clearInput()
{
    m_field->setPin(QString());
    m_field->setShowsError(false);
    // Without its timer no further tick reaches updateCooldown(), which would set the field's
    // input state again after a cancel.
    m_timer.reset();
}

// On a cover there is no title: the empty hint says what is asked instead.
void NimboPINChallengeView::clearHint()
{
    m_hintIsError = false;
    setHint(m_overlay ? promptText(m_field->length()) : QString());
    m_field->setStatus(QString());
    restyle();
}

// m_hintText keeps the plain wording even when the label shows markup. With no markup the label is
// switched to plain text, so the wording is never parsed as HTML.
void NimboPINChallengeView::setHint(const QString &text, const QString &html)
{
    m_hintText = text;
    m_hint->setTextFormat(html.isEmpty() ? Qt::PlainText : Qt::RichText);
    m_hint->setText(html.isEmpty() ? text : html);
}

QFont NimboPINChallengeView::countdownFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The desktop's fixed-pitch font may resolve to a proportional face.
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Any edit first removes the previous message, then only a full entry is verified: with a length
// of 4, three characters stop at the size check.
void NimboPINChallengeView::fieldChanged()
{
    clearHint();
    if (m_submitted || m_field->pin().size() != m_field->length())
        return;
    // While this is set, a change reported during verification or while the field is emptied
    // cannot start another verification.
    m_submitted = true;
    const Result result = m_verify ? m_verify(m_field->pin()) : Result::unavailable();
    // Emptied before the result is shown, since a change reported by the field clears the hint.
    m_field->setPin(QString());
    m_field->setShowsError(false);
    switch (result.kind) {
    case Result::Kind::rejected:
        showError(rejectedText(result.remaining), true);
        break;
    case Result::Kind::coolingDown:
        startCooldown(result.until);
        shakeField();
        break;
    case Result::Kind::accepted:
        if (!m_finished) {
            m_finished = true;
            m_field->setAcceptsInput(false);
            clearInput();
            if (m_finish)
                m_finish(true);
        }
        break;
    case Result::Kind::unavailable:
        showError(unavailableText(), false);
        break;
    }
    m_submitted = false;
}

// The error flag has to be set before restyle(), which picks the hint colour from it. The text
// also goes to the field's status and the screen reader alert.
void NimboPINChallengeView::showError(const QString &text, bool shake)
{
    m_field->setShowsError(true);
    setHint(text);
    m_hintIsError = true;
    m_hint->setAccessibleDescription(text);
    m_field->setStatus(text);
    restyle();
    m_alert->say(text);
    if (shake)
        shakeField();
}

void NimboPINChallengeView::shakeField()
{
    if (NimboAccessibilityDisplayOptions::shared().shouldReduceMotion())
        return;
    auto *shake = new QPropertyAnimation(m_field, "pos", m_field);
    const QPoint origin = m_field->pos();
    shake->setDuration(250);
    const int offsets[] = {0, -5, 5, -3, 3, 0};
    // Six key frames at 0, 0.2 and so on to 1, thus 50 ms apart; the zero offsets at both ends
    // return the field to where it started.
    for (int i = 0; i < 6; ++i)
        shake->setKeyValueAt(i / 5.0, origin + QPoint(offsets[i], 0));
    shake->start(QAbstractAnimation::DeleteWhenStopped);
}

void NimboPINChallengeView::startCooldown(const Deadline &until)
{
    m_timer.reset();
    m_retryAfter = until;
    // Shows the time at once instead of after the first second. If the deadline has already
    // passed, this unlocks the field and no timer is needed.
    updateCooldown();
    if (m_field->acceptsInput())
        return;
    m_hint->setAccessibleDescription(m_hintText);
    m_field->setStatus(m_hintText);
    // Announced here once, not in updateCooldown(), so a screen reader is not interrupted every
    // second.
    m_alert->say(m_hintText);
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &ClockTimer::timeout, this, &NimboPINChallengeView::updateCooldown);
    m_timer->start(1000);
}

void NimboPINChallengeView::updateCooldown()
{
    // Worked out from the deadline each time, not counted down, so late or missed ticks do not add
    // up. 125 seconds left reads "2:05".
    const int seconds = m_retryAfter ? m_retryAfter->secondsRemaining(Moment::now(m_clock)) : 0;
    m_field->setAcceptsInput(seconds == 0);
    if (seconds > 0) {
        const QString time = QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
        // The time in digits of one width, so that the line does not jump each second.
        const QString marker = QStringLiteral("\x1F");
        // A translation may put the time anywhere, so the sentence is built around a marker and
        // split there. Both halves are escaped and the styled time goes between them; unless there
        // are exactly two halves, the plain text is shown.
        const QStringList around = cooldownText(marker).split(marker);
        const QFontInfo digits(countdownFont());
        const QString html = QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:600\">%3</span>")
                                 .arg(digits.family().toHtmlEscaped(), QString::number(digits.pixelSize()), time);
        setHint(cooldownText(time), around.size() == 2 ? around.at(0).toHtmlEscaped() + html + around.at(1).toHtmlEscaped()
                                                       : QString());
        m_hintIsError = false;
        restyle();
        return;
    }
    // Clearing the deadline is what makes isCoolingDown() false again.
    m_retryAfter.reset();
    m_timer.reset();
    clearHint();
    m_field->setShowsError(false);
}

// Returns 0 for black up to 1 for white. An invalid or noticeably transparent colour gives none,
// because what shows through it is unknown.
std::optional<double> NimboPINChallengeView::relativeLuminance(const QColor &color)
{
    if (!color.isValid() || color.alphaF() < 0.99)
        return std::nullopt;
    const QColor srgb = color.toRgb();
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(srgb.redF()) + 0.7152 * linear(srgb.greenF()) + 0.0722 * linear(srgb.blueF());
}

void NimboPINChallengeView::updateOverlayBackdrop(const std::optional<QColor> &color)
{
    if (!m_overlay)
        return;
    const std::optional<double> luminance = color ? relativeLuminance(*color) : std::nullopt;
    // Three states: light, dark or unknown. Grey 128 has a luminance of about 0.216 and counts as
    // light, grey 110 with about 0.156 as dark.
    m_backdropIsLight = luminance ? std::optional(*luminance >= 0.18) : std::nullopt;
    m_field->setOverlayBackdropLuminance(luminance);
    restyle();
    if (!m_field->acceptsInput())
        updateCooldown();
}

std::optional<std::pair<double, double>> NimboPINChallengeView::textShadow() const
{
    if (!m_overlay || m_backdropIsLight == std::optional(true))
        return std::nullopt;
    // Tests whether the backdrop is known, not whether it is light, as light has already returned.
    // Known dark needs a faint shadow; unknown gets a strong one, since the white text may lie on
    // something bright.
    return m_backdropIsLight ? std::pair(0.35, 2.0) : std::pair(0.85, 3.0);
}

void NimboPINChallengeView::restyle()
{
    const bool light = m_backdropIsLight == std::optional(true);
    const QColor text = !m_overlay ? palette().color(QPalette::WindowText) : light ? QColor(Qt::black) : QColor(Qt::white);
    const QColor hintColor = m_hintIsError ? m_field->errorColor() : text;
    m_hint->setStyleSheet(QStringLiteral("color: %1").arg(hintColor.name()));
    if (m_overlay)
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 500; }").arg(text.name()));
    for (QWidget *label : {static_cast<QWidget *>(m_hint), static_cast<QWidget *>(m_cancel)}) {
        if (const auto shadow = textShadow()) {
            // Setting an effect deletes the label's previous one, so each restyle can install a
            // new one without piling them up. An alpha of 0.35 becomes 89 of 255.
            auto *effect = new QGraphicsDropShadowEffect(label);
            effect->setColor(QColor(0, 0, 0, int(shadow->first * 255)));
            effect->setBlurRadius(shadow->second * 2);
            effect->setOffset(0, 1);
            label->setGraphicsEffect(effect);
        } else {
            label->setGraphicsEffect(nullptr);
        }
    }
}
