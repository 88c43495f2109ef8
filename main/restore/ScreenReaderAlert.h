#pragma once

#include <QWidget>

// Text a screen reader speaks at once. Qt 6.4 has no announcement of its
// own: the text is the name of a small, undrawn object in the notification
// role, which screen readers read out each time it appears (one in the alert
// role they leave unspoken).
class ScreenReaderAlert : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenReaderAlert(QWidget *parent);

    void say(const QString &text);
};
