#include "main/rest-schedules/NimboDateTimePicker.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// Each field of the typed date takes only its own digits (the field's mask)
// and only what its range allows: a month from 01 to 12, an hour to 23, a
// minute to 59. A field typed in part is fine; a first digit that makes the
// field too large clears the second (typing 2 over the hour 07 leaves "2_"
// for the next digit); a digit that no value in range allows is refused. A
// text set whole is never changed: out of range, it reads as unreadable.
class FieldRangeValidator : public QValidator
{
public:
    FieldRangeValidator(bool includesDate, QObject *parent) : QValidator(parent), m_includesDate(includesDate) {}

    State validate(QString &text, int &cursor) const override
    {
        // Lowest and highest value of the fields in order.
        static const QList<std::pair<int, int>> withDate{{0, 9999}, {1, 12}, {1, 31}, {0, 23}, {0, 59}};
        static const QList<std::pair<int, int>> timeOnly{{0, 23}, {0, 59}};
        const QList<std::pair<int, int>> &ranges = m_includesDate ? withDate : timeOnly;
        static const QRegularExpression fieldPattern(QStringLiteral("[0-9_]+"));
        State state = Acceptable;
        qsizetype index = 0;
        for (QRegularExpressionMatchIterator it = fieldPattern.globalMatch(text); it.hasNext() && index < ranges.size(); ++index) {
            const QRegularExpressionMatch field = it.next();
            const auto [low, high] = ranges[index];
            const int width = int(field.capturedLength());
            const auto begins = [&](const QString &digits) {
                for (int value = low; value <= high; ++value)
                    if (QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')).startsWith(digits))
                        return true;
                return false;
            };
            QString typed = field.captured();
            if (!typed.contains(QLatin1Char('_')) && begins(typed))
                continue;
            state = Intermediate;
            if (typed.contains(QLatin1Char('_'))) {
                if (!begins(typed.left(typed.indexOf(QLatin1Char('_')))))
                    return Invalid;
                continue;
            }
            // Only a first digit just typed clears the rest of its field;
            // a whole value out of range (typed last, or set) is refused.
            if (cursor != field.capturedStart() + 1 || !begins(typed.left(1)))
                return Invalid;
            text.replace(field.capturedStart() + 1, width - 1, QString(width - 1, QLatin1Char('_')));
        }
        return state;
    }

private:
    bool m_includesDate;
};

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
    // Typing overwrites a digit in place and skips the separators.
    m_field->setInputMask(includesDate ? QStringLiteral("9999/99/99  99:99;_") : QStringLiteral("99:99;_"));
    m_field->setValidator(new FieldRangeValidator(includesDate, m_field));
    layout->addWidget(m_field, 0, Qt::AlignVCenter);

    // The stepper: two small arrows, one minute each.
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
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(label);
        arrows->addWidget(button);
    }
    layout->addWidget(stepper, 0, Qt::AlignVCenter);
    layout->addStretch();

    connect(m_up, &QToolButton::clicked, this, [this] { stepMinute(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepMinute(-1); });
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        if (onDateChange)
            onDateChange(dateValue());
    });
    connect(m_field, &QLineEdit::editingFinished, this, &NimboDateTimePicker::editingEnded);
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

void NimboDateTimePicker::stepMinute(int step)
{
    const std::optional<QDateTime> date = dateValue();
    if (!date)
        return;
    const QDateTime moved = date->addSecs(qint64(step) * 60);
    lastDate = moved;
    m_field->setText(m_format.string(moved));
    if (onDateChange)
        onDateChange(moved);
}
