/*
 * Collects typed digits in m_pin and draws one box per expected digit, with a dot in each filled
 * one. Typing and deleting end in changed(), which clears the error mark, asks for a repaint,
 * tells assistive technology and then calls the owner's onChange. setPin() replaces the digits
 * without calling onChange, so an owner refreshes its own state afterwards. AccessiblePINField
 * reads the widget's state on request and hands out bullets in place of digits.
 */
#include "main/restore/NimboPINField.h"

#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
struct Geometry
{
    // In logical pixels; `dot` is a diameter and is halved when painted.
    double gap, box, height, radius, dot;
};
Geometry boxGeometry(NimboPINField::Presentation p)
{
    return p == NimboPINField::Presentation::settings ? Geometry{7, 34, 38, 7, 6} : Geometry{8, 42, 46, 9, 8};
}

void wipe(QString &text)
{
    // Only the sole owner of the buffer overwrites it in place. Filling a shared string would
    // first copy it and blank the copy, leaving the shared digits as they were.
    if (!text.isEmpty() && text.isDetached())
        text.fill(QLatin1Char('\0'));
    text.clear();
}

constexpr QChar kBullet(0x2022);

QString helpText(int length) { return L("输入 %@ 位 PIN", {QString::number(length)}); }

// A password entry to assistive technology: it reads one bullet per digit,
// never the digits, and hears of each digit typed or deleted.
class AccessiblePINField : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit AccessiblePINField(NimboPINField *field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.passwordEdit = true;
        s.readOnly = !field()->acceptsInput();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Value: return bullets();
        case QAccessible::Description:
            return field()->status().isEmpty() ? helpText(field()->length()) : field()->status();
        case QAccessible::Help: return helpText(field()->length());
        default: return QAccessibleWidget::text(t);
        }
    }

    // Text: the bullets, the caret after the last one, no selection.
    QString text(int start, int end) const override { return bullets().mid(start, end - start); }
    int characterCount() const override { return int(field()->pin().size()); }
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    const NimboPINField *field() const { return static_cast<const NimboPINField *>(widget()); }
    QString bullets() const { return QString(field()->pin().size(), kBullet); }
};

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *field = qobject_cast<NimboPINField *>(object))
        return new AccessiblePINField(field);
    return nullptr;
}

// Tells assistive technology of the digits (as bullets) that went or came.
void announce(NimboPINField *field, qsizetype before, qsizetype after)
{
    if (!QAccessible::isActive() || before == after)
        return;
    if (after > before) {
        // Going from 2 digits to 3 reports one bullet inserted at 2; going from 3 to 2 reports one
        // removed at 2.
        QAccessibleTextInsertEvent inserted(field, int(before), QString(after - before, kBullet));
        QAccessible::updateAccessibility(&inserted);
    } else {
        QAccessibleTextRemoveEvent removed(field, int(after), QString(before - after, kBullet));
        QAccessible::updateAccessibility(&removed);
    }
}
} // namespace

NimboPINField::NimboPINField(int length, const QString &label, Presentation presentation, QWidget *parent)
    : QWidget(parent), m_presentation(presentation), m_length(length)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The static initialiser runs once, so the factory is installed a single time however many
    // fields are made.
    static const bool accessible = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(accessible);
    // paintEvent() reads the contrast option, so a change of it needs a repaint. Passing `this`
    // ends the connection with the field.
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            qOverload<>(&QWidget::update));
    setAccessibleName(label);
}

NimboPINField::~NimboPINField() { wipe(m_pin); }

// Takes the text as given, without the digit and length tests of keyPressEvent().
void NimboPINField::setPin(const QString &pin)
{
    // Read before wipe() empties m_pin, or the removal could not be announced.
    const qsizetype before = m_pin.size();
    wipe(m_pin);
    m_pin = pin;
    m_showsError = false;
    update();
    if (QAccessible::isActive()) {
        // Replaced as a whole: the old bullets go, the new ones come.
        announce(this, before, 0);
        announce(this, 0, m_pin.size());
    }
}

// Digits already typed stay as they are; the setup sheet empties them right after. The length also
// enters sizeHint() and the spoken prompt, hence the new geometry and the description event.
void NimboPINField::setLength(int length)
{
    m_length = length;
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}

void NimboPINField::setShowsError(bool on)
{
    m_showsError = on;
    update();
}

void NimboPINField::setStatus(const QString &text)
{
    // The setup sheet sets the status at each digit typed or deleted; equal text must not be
    // announced again.
    if (text == m_status)
        return;
    m_status = text;
    if (QAccessible::isActive()) {
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}

// Turning input off stops typing and deleting; Tab, Escape and Return still work, so the user can
// leave the field.
void NimboPINField::setAcceptsInput(bool on)
{
    m_acceptsInput = on;
    update();
}

void NimboPINField::setOverlayBackdropLuminance(std::optional<double> luminance)
{
    m_luminance = luminance;
    update();
}

QColor NimboPINField::errorColor() const
{
    // On a cover the field is drawn over the cover, whatever the desktop's
    // theme: dark unless the backdrop was measured bright.
    const bool dark = m_presentation == Presentation::overlay ? !(m_luminance && *m_luminance >= 0.18)
                                                              : palette().color(QPalette::Window).lightnessF() < 0.5;
    return dark ? QColor::fromRgbF(0.97f, 0.66f, 0.69f) : QColor::fromRgbF(0.69f, 0.13f, 0.21f);
}

QSize NimboPINField::sizeHint() const
{
    const Geometry g = boxGeometry(m_presentation);
    // One gap fewer than boxes: six digits in settings need 6 * 34 + 5 * 7 = 239 by 38.
    return QSize(int(m_length * g.box + (m_length - 1) * g.gap), int(g.height));
}

void NimboPINField::keyPressEvent(QKeyEvent *event)
{
    // Other modifier bits are dropped, among them the keypad one, so digits from a numeric keypad
    // pass the tests below.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // 1.
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        focusPreviousChild();
        return;
    }
    // 2.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (m_acceptsInput && !m_pin.isEmpty()) {
            m_pin.chop(1);
            changed(m_pin.size() + 1);
        }
        return;
    }
    // 3.
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // The event stays accepted and does not travel on to the window, so the owner hears of
        // Escape through this callback.
        if (onCancel)
            onCancel();
        return;
    }
    // Return belongs to the window (a sheet's default button).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Unlike the other keys, which stay accepted and end here, this one goes on to the parent.
        event->ignore();
        return;
    }
    // 4.
    if (!m_acceptsInput || event->isAutoRepeat() || (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    const QString text = event->text();
    // The size is tested first because at(0) needs a character. The ASCII range leaves out the
    // digits of other scripts, and a full field drops further ones.
    if (text.size() != 1 || text.at(0) < QLatin1Char('0') || text.at(0) > QLatin1Char('9') || m_pin.size() >= m_length)
        return;
    m_pin.append(text);
    changed(m_pin.size() - 1);
}

// Runs after m_pin was altered; `before` is the earlier digit count. The error mark is cleared
// before onChange runs, because the owner may set it again there, as the setup sheet does on a
// mismatch.
void NimboPINField::changed(qsizetype before)
{
    // 5.
    m_showsError = false;
    update();
    announce(this, before, m_pin.size());
    if (onChange)
        onChange();
}

void NimboPINField::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void NimboPINField::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void NimboPINField::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void NimboPINField::paintEvent(QPaintEvent *)
{
    if (width() <= 0)
        return;
    const Geometry g = boxGeometry(m_presentation);
    // A narrow field shrinks gaps and boxes but not the height. Six settings digits at width 120
    // get a gap of min(120 / 24, 7) = 5 and a box of (120 - 25) / 6, about 15.8. From 239 on both
    // keep their full size and the row is centred.
    const double gap = std::min(width() / (4.0 * m_length), g.gap);
    const double box = std::min((width() - (m_length - 1) * gap) / m_length, g.box);
    const double left = width() / 2.0 - (m_length * box + (m_length - 1) * gap) / 2;
    const double top = height() / 2.0 - g.height / 2;
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor label = m_presentation == Presentation::overlay && !(m_luminance && *m_luminance >= 0.18)
        ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double px = 1.0 / devicePixelRatioF();
    auto snapped = [px](double v) { return std::round(v / px) * px; };
    for (int i = 0; i < m_length; ++i) {
        // One pixel is taken off every side so that the outer half of the widest pen, 2, still
        // falls inside the box's share.
        QRectF rect = QRectF(left + i * (box + gap), top, box, g.height).adjusted(1, 1, -1, -1);
        // The next box to fill is active; a full field keeps the last one: 4 of 4 digits gives
        // min(3, 4) = 3.
        const bool active = m_acceptsInput && i == std::min<int>(m_length - 1, int(m_pin.size())) && hasFocus();
        const bool error = m_showsError && i == 0;
        if (m_presentation == Presentation::settings) {
            QPainterPath outline;
            outline.addRoundedRect(rect, g.radius, g.radius);
            p.fillPath(outline, palette().color(QPalette::Base));
            QColor line = error ? errorColor() : active ? accent : palette().color(QPalette::WindowText);
            // With more contrast the empty boxes stand out 3:1 from the field.
            if (!error && !active)
                line.setAlphaF(NimboAccessibilityDisplayOptions::shared().shouldIncreaseContrast() ? 0.62f
                               : m_acceptsInput                                                    ? 0.22f
                                                                                                   : 0.12f);
            p.setPen(QPen(line, error || active ? 2 : 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(outline);
        } else {
            // Edges are rounded to device pixels to keep the thin lines sharp: at a pixel ratio of
            // 2, px is 0.5 and 10.3 becomes 10.5.
            rect = QRectF(QPointF(snapped(rect.left()), snapped(rect.top())),
                          QPointF(snapped(rect.right()), snapped(rect.bottom())));
            paintOverlayBox(p, rect, g.radius, px, error, active);
        }
        if (i < m_pin.size())
            paintDot(p, rect.center(), g.dot / 2, label);
    }
}

// On a cover the box is only a ring: its colour follows the backdrop's
// brightness so that it stands out on dark and bright covers alike; with the
// brightness unknown a dark ring and a light inner line show on either.
void NimboPINField::paintOverlayBox(QPainter &p, const QRectF &rect, double radius, double px, bool error,
                                    bool active) const
{
    const bool strong = NimboAccessibilityDisplayOptions::shared().shouldIncreaseContrast();
    const auto alpha = [this, strong](float accepting, float idle) { return strong ? 0.9f : m_acceptsInput ? accepting : idle; };
    QColor state;
    std::optional<QColor> line;
    if (error) {
        state = errorColor(), state.setAlphaF(0.57f);
        line = errorColor();
    } else if (active) {
        state = palette().color(QPalette::Highlight), state.setAlphaF(0.54f);
        line = palette().color(QPalette::Highlight);
    } else if (m_luminance && *m_luminance >= 0.075) {
        // A luminance of 0.1 gives a white ring, 0.5 a black one; below 0.075 the grey branch
        // applies.
        state = *m_luminance >= 0.18 ? QColor(Qt::black) : QColor(Qt::white);
        state.setAlphaF(alpha(0.36f, 0.21f));
    } else {
        state = QColor::fromRgbF(0.54f, 0.57f, 0.63f, alpha(0.28f, 0.16f));
    }
    QPainterPath outline;
    outline.addRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3f), 2 * px));
    p.drawPath(outline.translated(0, 0.65 * px));
    const QColor ring = m_luminance ? state : QColor::fromRgbF(0, 0, 0, alpha(0.45f, 0.27f));
    p.setPen(QPen(ring, 2 * px));
    p.drawPath(outline);
    if (m_luminance)
        return;
    // With the brightness unknown, the error and focus colours appear in this inner line alone.
    QColor inner = line ? *line : QColor(Qt::white);
    inner.setAlphaF(line ? 0.85f : alpha(0.39f, 0.24f));
    QPainterPath innerLine;
    // The ring is 2 px wide around the outline. Moved half a px inward, the 1 px light line covers
    // its inner half and leaves the outer half dark; the smaller radius keeps the corners
    // concentric.
    const double inset = px / 2;
    innerLine.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    p.setPen(QPen(inner, px));
    p.drawPath(innerLine);
}

void NimboPINField::paintDot(QPainter &p, const QPointF &centre, double radius, const QColor &colour) const
{
    if (m_presentation == Presentation::overlay) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.29f));
        p.drawEllipse(centre + QPointF(0, 1), radius, radius);
    }
    // The pen is set anew for each dot, since the box painted before left its own in the painter.
    p.setPen(m_presentation == Presentation::overlay && !m_luminance ? QPen(QColor::fromRgbF(0, 0, 0, 0.65f), 0.75)
                                                                      : QPen(Qt::NoPen));
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}
