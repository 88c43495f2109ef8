#pragma once

#include <QWidget>

class QLineEdit;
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

    // The field beside that shows the number: Up and Down in it step, and
    // assistive technologies see it as one spin button, named as the field,
    // with the stepper's value.
    void attachField(QLineEdit *field);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void stepped(int value);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateArrows();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QToolButton *m_up;
    QToolButton *m_down;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
    QLineEdit *m_field = nullptr;
};
