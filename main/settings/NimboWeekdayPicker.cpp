/*
 * Shows seven toggle buttons, one per weekday, and turns their state into a set of day numbers or
 * a short summary. The check marks are the selection itself; no second set is kept beside them. A
 * click goes through selectionDidChange to the onSelectionChange callback, while setSelectedDays
 * changes the buttons without calling it. Names are looked up by day number and order is worked
 * out separately, so the week can start on another day without changing what a number means.
 */
#include "main/settings/NimboWeekdayPicker.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/Localization.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Day names follow the language chosen in the app. With the System choice the switch falls through
// to Qt's default locale.
QLocale interfaceLocale()
{
    switch (AppLanguage::current()) {
    case AppLanguage::English: return QLocale(QStringLiteral("en"));
    case AppLanguage::Japanese: return QLocale(QStringLiteral("ja"));
    case AppLanguage::German: return QLocale(QStringLiteral("de"));
    case AppLanguage::French: return QLocale(QStringLiteral("fr"));
    case AppLanguage::Korean: return QLocale(QStringLiteral("ko"));
    case AppLanguage::SimplifiedChinese: return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case AppLanguage::TraditionalChinese: return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case AppLanguage::System: break;
    }
    return QLocale();
}

// Mixes red, green and blue in a straight line from a to b and keeps a's alpha. Going from 0 to 1
// with a fraction of 0.14 gives 0.14.
QColor blended(const QColor &a, const QColor &b, qreal fraction)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * fraction),
                            float(a.greenF() + (b.greenF() - a.greenF()) * fraction),
                            float(a.blueF() + (b.blueF() - a.blueF()) * fraction), a.alphaF());
}

} // namespace

NimboWeekdayButton::NimboWeekdayButton(int weekday, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_tag(weekday), m_titleFont(settingsFont(13))
{
    // Announced as a check box, which suits a button that stays on or off.
    SettingsAccessibility::setRole(this, QAccessible::CheckBox);
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
}

QSize NimboWeekdayButton::sizeHint() const
{
    // Measures with the same font that paintEvent draws with. A title 25.3 wide is rounded up to
    // 26, and the 20 for padding makes 46.
    return {int(std::ceil(QFontMetricsF(m_titleFont).horizontalAdvance(text()))) + 20, 24};
}

// Paints the fill, then the title, then the focus ring, so that the ring lies on top.
void NimboWeekdayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 1.
    const QColor label = SettingsPalette::label(this);
    QColor fill;
    if (isChecked()) {
        fill = SettingsPalette::accent(this);
        if (isDown())
            fill = blended(fill, label, 0.14);
    } else {
        fill = label;
        // An unchosen day is filled with the text colour at low opacity, a little stronger while
        // pressed.
        fill.setAlphaF(isDown() ? 0.17f : 0.10f);
    }
    // 2.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, fill);
    // 3.
    painter.setFont(m_titleFont);
    painter.setPen(isChecked() ? palette().color(QPalette::HighlightedText) : label);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        // On a chosen day's accent fill an accent ring would not show: a
        // ring of the text's colour inside it does.
        painter.setPen(QPen(SettingsPalette::accent(this), 2));
        painter.drawPath(path);
        if (isChecked()) {
            QPainterPath inner;
            // The outer line is 2 wide and reaches 1 inward. This one, 1.5 wide and centred 2.5
            // in, begins at 1.75, which leaves a thin strip of fill between them.
            inner.addRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
            painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1.5));
            painter.drawPath(inner);
        }
    }
}

NimboWeekdayPicker::NimboWeekdayPicker(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    SettingsAccessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(L("选择重复日期"));

    // The names start at Sunday whatever order the buttons take, so weekday - 1 is the right index
    // throughout the loop.
    const QStringList names = dayNames();
    for (int weekday : dayOrder()) {
        auto *button = new NimboWeekdayButton(weekday, names[weekday - 1]);
        // clicked is not emitted by setChecked, so the callback answers to the user alone.
        connect(button, &QAbstractButton::clicked, this, [this, button] { selectionDidChange(button); });
        layout->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons << button;
    }
}

QSet<int> NimboWeekdayPicker::selectedDays() const
{
    QSet<int> days;
    for (NimboWeekdayButton *button : m_buttons)
        if (button->isChecked())
            days.insert(button->tag());
    return days;
}

// Replaces the whole selection: days missing from the set are switched off, and numbers outside 1
// to 7 match no button and have no effect.
void NimboWeekdayPicker::setSelectedDays(const QSet<int> &days)
{
    for (NimboWeekdayButton *button : m_buttons) {
        button->setChecked(days.contains(button->tag()));
        button->update();
    }
}

void NimboWeekdayPicker::selectionDidChange(NimboWeekdayButton *button)
{
    button->update();
    if (onSelectionChange)
        onSelectionChange();
}

// Converts each calendar number to Qt's: 1 (Sunday) becomes 7, 2 (Monday) becomes 1 and 7
// (Saturday) becomes 6.
QStringList NimboWeekdayPicker::dayNames()
{
    const QLocale locale = interfaceLocale();
    QStringList names;
    // Qt counts Monday as 1 and Sunday as 7.
    for (int weekday = 1; weekday <= 7; ++weekday)
        names << locale.standaloneDayName(weekday == 1 ? 7 : weekday - 1, QLocale::ShortFormat);
    return names;
}

// Counts seven days on from the first weekday and wraps after 7: starting at 2 gives 2, 3, 4, 5,
// 6, 7, 1.
QList<int> NimboWeekdayPicker::dayOrder()
{
    const int f = AppLanguage::current().firstWeekday();
    QList<int> order;
    for (int i = 0; i < 7; ++i)
        order << ((f - 1 + i) % 7) + 1;
    return order;
}

// The fixed phrases need an exact match: Monday to Friday gives the workday phrase, but with
// Saturday added the six names are listed. An empty set gives an empty string.
QString NimboWeekdayPicker::summary(const QSet<int> &days, const QString &separator)
{
    // 1, 2.
    if (days == QSet<int>{1, 2, 3, 4, 5, 6, 7})
        return L("每天");
    if (days == QSet<int>{2, 3, 4, 5, 6})
        return L("工作日");
    if (days == QSet<int>{1, 7})
        return L("周末");
    // 3.
    const QStringList names = dayNames();
    QStringList chosen;
    for (int weekday : dayOrder())
        if (days.contains(weekday))
            chosen << names[weekday - 1];
    return chosen.join(separator);
}
