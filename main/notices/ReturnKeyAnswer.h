#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;

// Return and Enter in a card's window. A button the user moved the focus to
// answers, as Space would; the card's default answer only when no button
// has the focus, so Return on "snooze" never confirms. As the card shows,
// the focus is on the default answer.
class ReturnKeyAnswer : public QObject
{
    Q_OBJECT
public:
    // Lives as long as `defaultButton`, and only while it shows.
    explicit ReturnKeyAnswer(QAbstractButton *defaultButton);

    // The button Return presses now.
    QAbstractButton *target() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractButton> m_default;
};
