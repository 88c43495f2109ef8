#include "main/rest-schedules/NimboDateTimePicker.h"

#include "main/rest-schedules/DateTimeFieldAccessible.h"
#include "main/shell/Localization.h"

#include <QDate>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One part of the shown text (year, month, day, hour or minute): where it
// starts, how many digits it has and the values it takes.
struct Section
{
    int start, width, low, high;
};

const QList<Section> &sectionsOf(bool includesDate)
{
    static const QList<Section> withDate{{0, 4, 1, 9999}, {5, 2, 1, 12}, {8, 2, 1, 31}, {12, 2, 0, 23}, {15, 2, 0, 59}};
    static const QList<Section> timeOnly{{0, 2, 0, 23}, {3, 2, 0, 59}};
    return includesDate ? withDate : timeOnly;
}

// The text in the field's own form, every part at its place: only then does
// a digit go to the part under the cursor. Any other text (cleared, typed
// freely) is edited as plain text.
bool hasShownForm(const QString &text, bool includesDate)
{
    static const QRegularExpression withDate(QStringLiteral("^[0-9]{4}/[0-9]{2}/[0-9]{2}  [0-9]{2}:[0-9]{2}$"));
    static const QRegularExpression timeOnly(QStringLiteral("^[0-9]{2}:[0-9]{2}$"));
    return (includesDate ? withDate : timeOnly).match(text).hasMatch();
}

// The index of the run of digits that holds `position`, or the last one that
// ends before it; 0 before the first.
int digitRunAt(const QString &text, int position)
{
    static const QRegularExpression run(QStringLiteral("[0-9]+"));
    int index = -1, found = 0;
    for (QRegularExpressionMatchIterator it = run.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++index;
        if (match.capturedStart() > position)
            break;
        found = index;
        if (position <= match.capturedEnd())
            break;
    }
    return found;
}

// The largest value `part` of `text` may hold: the day's depends on the
// month and year the text shows.
int highestOf(const QString &text, bool includesDate, int part)
{
    const QList<Section> &sections = sectionsOf(includesDate);
    if (!includesDate || part != 2)
        return sections[part].high;
    const int year = text.mid(sections[0].start, sections[0].width).toInt();
    const int month = text.mid(sections[1].start, sections[1].width).toInt();
    const QDate first(year, month, 1);
    return first.isValid() ? first.daysInMonth() : sections[part].high;
}

// `text` with its day no later than the last of the month it shows.
QString withPossibleDay(QString text, bool includesDate)
{
    if (!includesDate)
        return text;
    const Section &day = sectionsOf(true)[2];
    const int last = highestOf(text, true, 2);
    if (text.mid(day.start, day.width).toInt() > last)
        text.replace(day.start, day.width, QStringLiteral("%1").arg(last, day.width, 10, QLatin1Char('0')));
    return text;
}

} // namespace

NimboDateTimePicker::NimboDateTimePicker(bool includesDate, const std::optional<QTimeZone> &timeZone, const QString &label,
                                         QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_format.includesDate = includesDate;
    m_format.timeZone = timeZone ? *timeZone : includesDate ? QTimeZone::systemTimeZone() : NimboDateTimeFormat::timeOfDayZone();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(m_field->font().pointSizeF());
    m_field->setFont(font);
    m_field->setAccessibleName(label);
    m_field->setFixedWidth(includesDate ? 151 : 55);
    // Digits, separators and the arrow keys go to the part under the cursor.
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 0, Qt::AlignVCenter);

    // The stepper: two small arrows, one step of the part under the cursor
    // (the minute until another part is chosen) each.
    auto *stepper = new QWidget(this);
    stepper->setAccessibleName(label);
    auto *arrows = new QVBoxLayout(stepper);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (QToolButton *button : {m_up, m_down}) {
        button->setParent(stepper);
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(15, 11);
        button->setAutoRaise(true);
        // A click leaves the focus, and the part chosen, in the field; the
        // arrows are no stops and never seem focused to a screen reader.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(button == m_up ? L("增加") : L("减少"));
        arrows->addWidget(button);
    }
    layout->addWidget(stepper, 0, Qt::AlignVCenter);
    layout->addStretch();

    for (QToolButton *button : {m_up, m_down})
        connect(button, &QToolButton::clicked, this, [this, step = button == m_up ? 1 : -1] {
            if (!m_field->hasFocus())
                m_field->setFocus(Qt::MouseFocusReason);
            stepCurrentPart(step);
        });
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        if (onDateChange)
            onDateChange(dateValue());
    });
    connect(m_field, &QLineEdit::editingFinished, this, &NimboDateTimePicker::editingEnded);
    DateTimeFieldAccessible::attach(this);
}

std::optional<QDateTime> NimboDateTimePicker::dateValue() const
{
    const QString text = m_field->text();
    if (lastDate && m_format.string(*lastDate) == text)
        return lastDate;
    return m_format.parse(text);
}

std::optional<int> NimboDateTimePicker::minuteOfDay() const
{
    const std::optional<QDateTime> date = dateValue();
    if (!date)
        return std::nullopt;
    const QTime time = date->toTimeZone(m_format.timeZone).time();
    return time.hour() * 60 + time.minute();
}

void NimboDateTimePicker::syncDate(const QDateTime &date)
{
    const std::optional<QDateTime> shown = dateValue();
    if (shown && m_format.string(*shown) == m_format.string(date))
        return;
    lastDate = date;
    m_field->setText(m_format.string(date));
}

void NimboDateTimePicker::editingEnded()
{
    if (const std::optional<QDateTime> date = dateValue()) {
        lastDate = date;
        m_field->setText(m_format.string(*date));
    }
}

void NimboDateTimePicker::stepMinute(int step) { stepPart(int(sectionsOf(m_format.includesDate).size()) - 1, step); }

int NimboDateTimePicker::currentPart() const
{
    const int position = m_field->hasSelectedText() ? m_field->selectionStart() : m_field->cursorPosition();
    return std::min(digitRunAt(m_field->text(), position), int(sectionsOf(m_format.includesDate).size()) - 1);
}

void NimboDateTimePicker::stepCurrentPart(int step) { stepPart(currentPart(), step); }

void NimboDateTimePicker::stepPart(int part, int step)
{
    const std::optional<QDateTime> date = dateValue();
    if (!date)
        return;
    // Each part carries into the next larger one, as the clock does; a month
    // or year that lacks the day ends on its last day.
    const QDateTime local = date->toTimeZone(m_format.timeZone);
    const int fromEnd = int(sectionsOf(m_format.includesDate).size()) - 1 - part;
    const QDateTime moved = fromEnd == 0 ? local.addSecs(qint64(step) * 60)
                            : fromEnd == 1 ? local.addSecs(qint64(step) * 3600)
                            : fromEnd == 2 ? local.addDays(step)
                            : fromEnd == 3 ? local.addMonths(step)
                                           : local.addYears(step);
    if (!moved.isValid())
        return;
    lastDate = moved;
    m_field->setText(m_format.string(moved));
    m_typedPart = -1;
    selectPart(part);
    if (onDateChange)
        onDateChange(moved);
}

void NimboDateTimePicker::selectPart(int part)
{
    const Section &section = sectionsOf(m_format.includesDate)[part];
    m_field->setSelection(section.start, section.width);
}

bool NimboDateTimePicker::typeDigit(int digit)
{
    const QList<Section> &sections = sectionsOf(m_format.includesDate);
    const int part = currentPart();
    const Section &section = sections[part];
    // A part just chosen starts a new value; digits typed one after another
    // into the part it still shows build on it.
    if (part != m_typedPart || m_field->text() != m_typedText || m_field->selectionStart() != section.start)
        m_typed.clear();
    const QString typed = m_typed + QChar(u'0' + digit);
    const int value = typed.toInt();
    const int high = highestOf(m_field->text(), m_format.includesDate, part);
    const bool whole = typed.size() == section.width || value * 10 > high;
    if (value > high || (whole && value < section.low)) {
        // Refused, it ends what was typed: the next digit starts anew.
        m_typed.clear();
        return false;
    }
    QString text = m_field->text();
    text.replace(section.start, section.width, QStringLiteral("%1").arg(value, section.width, 10, QLatin1Char('0')));
    // A month or year, once typed whole, that lacks the day shown ends it on
    // its last day.
    m_field->setText(whole ? withPossibleDay(text, m_format.includesDate) : text);
    // A part whose value no further digit can change hands on to the next.
    const int next = whole ? std::min(part + 1, int(sections.size()) - 1) : part;
    m_typed = whole ? QString() : typed;
    m_typedPart = next;
    selectPart(next);
    m_typedText = m_field->text();
    if (onDateChange)
        onDateChange(dateValue());
    return true;
}

bool NimboDateTimePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress || m_field->isReadOnly())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        stepCurrentPart(key->key() == Qt::Key_Up ? 1 : -1);
        return true;
    }
    if (!hasShownForm(m_field->text(), m_format.includesDate) || key->text().size() != 1
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return QWidget::eventFilter(watched, event);
    const QChar typed = key->text().front();
    if (typed >= u'0' && typed <= u'9') {
        typeDigit(typed.unicode() - u'0');
    } else if (QStringLiteral("/: .-,").contains(typed)) {
        // A separator moves on to the next part, as in a date field.
        m_typedPart = -1;
        selectPart(std::min(currentPart() + 1, int(sectionsOf(m_format.includesDate).size()) - 1));
    } else if (!typed.isPrint()) {
        return QWidget::eventFilter(watched, event);
    }
    // Letters and signs have no place in a date.
    return true;
}
