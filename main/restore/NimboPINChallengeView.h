#pragma once

#include "main/restore/NimboRestorePIN.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class NimboPINField;
class OpeningClickGuard;
class QLabel;
class QPushButton;
class ScreenReaderAlert;

// The small form that asks for the restore PIN on a cover, in the offline
// panel or in a sheet: it verifies each complete entry through `verify`,
// shows wrong-PIN messages and the cooldown countdown, and reports the end
// once through `finish`.
class NimboPINChallengeView : public QWidget
{
    Q_OBJECT
public:
    using Verify = std::function<NimboRestorePIN::Result(const QString &pin)>;
    using Finish = std::function<void(bool success)>;

    NimboPINChallengeView(Clock &clock, int length, bool overlay, const std::optional<NimboRestorePIN::Deadline> &cooldown,
                          Verify verify, Finish finish, QWidget *parent = nullptr);
    ~NimboPINChallengeView() override;

    NimboPINField *field() const { return m_field; }
    QLabel *hint() const { return m_hint; }
    // What the hint says, as a screen reader reads it.
    const QString &hintText() const { return m_hintText; }
    // The countdown's time: digits of one width.
    static QFont countdownFont();
    QPushButton *cancelButton() const { return m_cancel; }
    bool isOverlay() const { return m_overlay; }
    std::optional<bool> overlayBackdropIsLight() const { return m_backdropIsLight; }
    bool isFinished() const { return m_finished; }
    bool isCoolingDown() const { return m_retryAfter.has_value(); }

    void updateOverlayBackdrop(const std::optional<QColor> &color);
    // Where the control that opened the challenge was, in the coordinates of
    // the window it shows in: a press there just after the opening belongs
    // to the click that opened it.
    void holdOpeningClicksAt(const QRect &spot);
    void clearInput();
    void cancelPressed();
    // (alpha, blur) of the text shadow, none without one.
    std::optional<std::pair<double, double>> textShadow() const;
    static std::optional<double> relativeLuminance(const QColor &color);

private:
    void fieldChanged();
    void clearHint();
    void setHint(const QString &text, const QString &html = QString());
    void startCooldown(const NimboRestorePIN::Deadline &until);
    void updateCooldown();
    void showError(const QString &text, bool shake);
    void shakeField();
    void restyle();

    Clock &m_clock;
    const bool m_overlay;
    std::optional<bool> m_backdropIsLight;
    NimboPINField *m_field;
    QLabel *m_title = nullptr;
    QLabel *m_hint;
    QString m_hintText;
    ScreenReaderAlert *m_alert;
    QPushButton *m_cancel;
    OpeningClickGuard *m_openingClicks;
    Verify m_verify;
    Finish m_finish;
    std::optional<NimboRestorePIN::Deadline> m_retryAfter;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_submitted = false;
    bool m_finished = false;
    bool m_hintIsError = false;
};
