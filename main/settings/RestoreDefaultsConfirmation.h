#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QPushButton;

// The configuration page's restore-defaults question: fixed texts, large
// stacked buttons and a three-second wait (on the uptime clock) before the
// restore button acts. Return and Enter always cancel.
class RestoreDefaultsConfirmation : public QDialog
{
    Q_OBJECT
public:
    explicit RestoreDefaultsConfirmation(Clock &clock);
    ~RestoreDefaultsConfirmation() override;

    // Shows the question as the window's sheet unless it already has one;
    // completion receives true when the user confirmed.
    static RestoreDefaultsConfirmation *present(QWidget *window, Clock &clock, std::function<void(bool)> completion);

    QPushButton *restore() const { return m_restore; }
    QPushButton *cancel() const { return m_cancel; }
    double unlockTime() const { return m_unlockTime; }
    bool isCountingDown() const { return m_timer != nullptr; }

    void refreshCountdown();
    void confirm();
    void cancelConfirmation();
    void cancelOperation();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Clock &m_clock;
    QPushButton *m_restore;
    QPushButton *m_cancel;
    double m_unlockTime = 0;
    std::unique_ptr<ClockTimer> m_timer;
};
