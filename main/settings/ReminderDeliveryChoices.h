#pragma once

#include "main/reminders/NimboReminderDeliveries.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

// One delivery style of a custom reminder, drawn as a small screen with the
// style sketched on it, its name and a radio mark.
class ReminderDeliveryButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ReminderDeliveryButton(NimboReminderDelivery delivery, QWidget *parent = nullptr);

    NimboReminderDelivery delivery() const { return m_delivery; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The arrow keys move the choice by one step.
    std::function<void(int step)> onMove;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static QString name(NimboReminderDelivery delivery);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    NimboReminderDelivery m_delivery;
    bool m_selected = false;
};

// The three delivery styles side by side, chosen like radio buttons.
class ReminderDeliveryChoices : public QWidget
{
    Q_OBJECT
public:
    explicit ReminderDeliveryChoices(QWidget *parent = nullptr);

    const QList<ReminderDeliveryButton *> &buttons() const { return m_buttons; }
    NimboReminderDelivery selection() const { return m_selection; }
    void setSelection(NimboReminderDelivery delivery);

private:
    QList<ReminderDeliveryButton *> m_buttons;
    NimboReminderDelivery m_selection = NimboReminderDelivery::floatingWindow;
};
