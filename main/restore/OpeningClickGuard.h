#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

// A prompt opened by a click can appear with a button right under the
// pointer: the second click of a double-click would then answer it at once.
// Presses on the watched widgets within the double-click interval of the
// guard's start (the prompt's opening) are dropped, and take no focus; on
// the spot where the control that opened the prompt was, for longer.
class OpeningClickGuard : public QObject
{
    Q_OBJECT
public:
    explicit OpeningClickGuard(QObject *parent = nullptr);

    void watch(QWidget *widget);
    // Presses on `spot`, in the coordinates of `window`, stay dropped for
    // spotHoldMs(): the second click of a slow double-click comes well after
    // the interval, and lands where the first did.
    void holdAt(QWidget *window, const QRect &spot);
    // Whether a press now would still belong to the opening click.
    bool isHolding() const;
    static int spotHoldMs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void holdFocus(int ms);

    QElapsedTimer m_opened;
    QPointer<QWidget> m_spotWindow;
    QRect m_spot;
    struct Watched
    {
        QPointer<QWidget> widget;
        Qt::FocusPolicy policy;
    };
    QList<Watched> m_watched;
    QTimer m_focusBack;
};
