#pragma once

#include <QAbstractButton>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

// One day of a NimboWeekdayPicker: a push-on/push-off button that draws
// itself; its tag is the calendar weekday number (1 = Sunday ... 7 = Saturday).
class NimboWeekdayButton : public QAbstractButton
{
    Q_OBJECT
public:
    NimboWeekdayButton(int weekday, const QString &title, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    QFont titleFont() const { return m_titleFont; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag;
    QFont m_titleFont;
};

// The row of seven day buttons with which the user picks the days of the
// week on which something repeats, in the interface language's names and
// week order. Days are calendar weekday numbers whatever order they show in.
class NimboWeekdayPicker : public QWidget
{
    Q_OBJECT
public:
    explicit NimboWeekdayPicker(QWidget *parent = nullptr);

    const QList<NimboWeekdayButton *> &buttons() const { return m_buttons; }
    // Called after every change the user makes, not for setSelectedDays.
    std::function<void()> onSelectionChange;

    QSet<int> selectedDays() const;
    void setSelectedDays(const QSet<int> &days);

    // Short stand-alone weekday names of the interface language, Sunday first.
    static QStringList dayNames();
    // The seven weekday numbers from the interface language's first weekday.
    static QList<int> dayOrder();
    // "每天", "工作日", "周末", or the chosen days' names in week order.
    static QString summary(const QSet<int> &days, const QString &separator);

private:
    void selectionDidChange(NimboWeekdayButton *button);

    QList<NimboWeekdayButton *> m_buttons;
};
