#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QPushButton;

// The settings window's shared confirmation sheet: a title, an optional
// explanation, an action button and a cancel button, with an optional
// countdown that keeps the action disabled for some seconds. Cancel is the
// default; Return never confirms; the action must be clicked.
class SettingsActionConfirmation : public QDialog
{
    Q_OBJECT
public:
    SettingsActionConfirmation(Clock &clock, const QString &title, const std::optional<QString> &detail,
                               const QString &actionTitle, bool destructive);
    ~SettingsActionConfirmation() override;

    // Shows the question as the window's sheet unless it already has one
    // (then nothing happens and no closure runs). The answer arrives through
    // commit or onCancel; the panel is returned for whoever wants to watch it.
    static SettingsActionConfirmation *present(QWidget *window, Clock &clock, const QString &title,
                                               const std::optional<QString> &detail, const QString &actionTitle,
                                               bool destructive, double enableAfter,
                                               std::function<void()> onCancel, std::function<void()> commit);

    bool isDestructive() const { return m_isDestructive; }
    QPushButton *action() const { return m_action; }
    QPushButton *cancel() const { return m_cancel; }
    bool hasDefaultButton() const { return m_hasDefaultButton; }
    bool hasDetail() const { return m_hasDetail; }
    bool isCountingDown() const { return m_timer != nullptr; }

    void confirm();
    void cancelConfirmation();
    void cancelOperation();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void beginCountdown(double enableAfter);
    void tick();

    Clock &m_clock;
    bool m_isDestructive;
    bool m_hasDefaultButton = true;
    bool m_hasDetail = false;
    QString m_actionTitle;
    QPushButton *m_action;
    QPushButton *m_cancel;
    std::unique_ptr<ClockTimer> m_timer;
    double m_deadline = 0;
};
