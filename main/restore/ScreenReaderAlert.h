#pragma once

#include <QWidget>

// Text a screen reader speaks at once, as it speaks an alert. Qt 6.4 has no
// announcement of its own: the text is the name of a small, undrawn object
// in the alert role, which assistive tools read out each time it appears.
class ScreenReaderAlert : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenReaderAlert(QWidget *parent);

    void say(const QString &text);
};
