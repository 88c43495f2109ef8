#pragma once

#include "main/styles/NimboProtectedRestOptions.h"

#include <QObject>
#include <QPointer>

#include <optional>

class Clock;
class NimboSwitch;
class NimbrellaSettings;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// The general page's protection options: whether ending a rest needs
// verification and by which method, what a protected cover may still show,
// keyboard protection and presentation protection. Like the rest of the
// window it only reports intent through the window's callbacks; the
// application controller pushes the outcome back through the sync calls.
class NimboRestoreProtectionOptions : public QObject
{
    Q_OBJECT
public:
    NimboRestoreProtectionOptions(NimbrellaSettings &settings, Clock &clock);
    ~NimboRestoreProtectionOptions() override;

    // The rows it gives the page: the verification rows of "退出休息", the
    // keyboard rows of "休息交互", and the whole "会议模式" group.
    const QList<QWidget *> &exitRestRows() const { return m_exitRestRows; }
    const QList<QWidget *> &restInteractionRows() const { return m_restInteractionRows; }
    QWidget *meetingModeGroup() const { return m_meetingModeGroup; }

    void syncRestoreVerification(bool enabled, bool pending);
    void syncRestorePIN(std::optional<int> length, bool pending);
    void syncProtectedRestOptions(const NimboProtectedRestOptions &options);
    void syncKeyboardProtection(bool enabled, bool authorized, bool refused = false);
    void syncPresentationProtection(bool enabled, bool active);
    // Ends a method choice in progress and shows the pushed state (window closed,
    // system choice cancelled or finished).
    void endRestoreMethodChoice();

    // Actions of the controls.
    void changeVerifyRestore();
    void changeRestoreMethod();
    void editRestorePIN();
    void changeProtectedRestOptions();
    void requestKeyboardAccess();
    void changePresentationProtection();

    std::optional<NimboProtectedRestOptions> protectedRestOptions;

    NimboSwitch *verifyRestoreToggle;
    QLabel *systemRestoreFeedback;
    QComboBox *restoreMethodPicker;
    QPushButton *changeRestorePINButton;
    QLabel *restorePINStatus;
    QPointer<QWidget> restoreMethodGroup;
    QPointer<QWidget> systemVerificationHint;
    QPointer<QWidget> restorePINRow;
    QPointer<QWidget> protectedRestGroup;
    NimboSwitch *protectedPlayerControlsToggle;
    NimboSwitch *protectedAgendaToggle;
    NimboSwitch *protectedCustomTextToggle;
    NimboSwitch *protectedClockToggle;
    QComboBox *protectedReminderPicker;

    QLabel *keyboardProtectionHint;
    QPointer<QWidget> keyboardAccessRow;
    QLabel *keyboardAccessStatus;
    QPushButton *keyboardAccessButton;
    NimboSwitch *presentationProtectionSwitch;
    QWidget *presentationProtectionStatusRow;
    QWidget *presentationProtectionSymbol;
    QLabel *presentationProtectionStatus;

    static QList<NimboReminderVisibility> protectedReminderChoices();

private:
    void confirmSystemRestoreVerification();

    NimbrellaSettings &m_settings;
    Clock &m_clock;
    QList<QWidget *> m_exitRestRows;
    QList<QWidget *> m_restInteractionRows;
    QWidget *m_meetingModeGroup;
};
