#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

// A prompt opened by a click can appear with a button right under the
// pointer: the second click of a double-click would then answer it at once.
// Presses on the watched widgets within the double-click interval of the
// guard's start (the prompt's opening) are dropped, and take no focus.
class OpeningClickGuard : public QObject
{
    Q_OBJECT
public:
    explicit OpeningClickGuard(QObject *parent = nullptr);

    void watch(QWidget *widget);
    // Whether a press now would still belong to the opening click.
    bool isHolding() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer m_opened;
};
