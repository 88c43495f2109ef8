#pragma once

#include <QWidget>

class QToolButton;

// Two small arrows that step a whole number by one within a range, without
// wrapping at either end. `stepped` is the user's edit; setValue reports
// nothing.
class NimboStepper : public QWidget
{
    Q_OBJECT
public:
    explicit NimboStepper(QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // One step up (+1) or down (-1), as a click on an arrow.
    void step(int direction);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void stepped(int value);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateArrows();

    QToolButton *m_up;
    QToolButton *m_down;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
};
