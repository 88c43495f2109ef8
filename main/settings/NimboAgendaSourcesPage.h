#pragma once

#include "main/cards/NimboAgendaPreferences.h"
#include "main/styles/OverlayEnumerations.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class NimbrellaSettings;
class QAbstractButton;
class QComboBox;
class QPushButton;
class QWidget;

// The content-sources page of the settings window: the global rest-screen
// group, the calendar and reminder sections (access, range, filters, the
// calendars and lists that take part), the agenda card's place, and the
// player section. Rebuilt whole from the agenda preferences and the last
// snapshot the controller pushed; changes leave through the window's
// callbacks.
class NimboAgendaSourcesPage : public QObject
{
    Q_OBJECT
public:
    NimboAgendaSourcesPage(NimbrellaSettings &settings, const NimboAgendaPreferences &preferences);
    ~NimboAgendaSourcesPage() override;

    // `completingAccessRequest` names the kind whose access request was just
    // answered; its access button hands the focus to the kind's first control.
    void refreshAgendaPage(std::optional<NimboAgendaKind> completingAccessRequest = std::nullopt);
    void syncAgenda(const NimboAgendaPreferences &preferences, const NimboAgendaSnapshot &snapshot,
                    std::optional<NimboAgendaKind> completingAccessRequest);
    void syncAgendaPosition(NimboOverlayCardPosition position);
    // The position pop-up follows the agenda's switch; the place editor
    // needs the custom place and a preview that may run.
    void refreshAgendaPositionAvailability();
    // The first control of the view tree (depth first) with that identifier.
    static QWidget *agendaControl(QWidget *in, const QString &identifier);

    // Actions.
    void requestAgendaAccess(NimboAgendaKind kind);
    void changeAgendaRange(int index);
    void changeAgendaEventFilter(int index);
    void changeAgendaReminderFilter(int index);
    void changeAgendaSource(QAbstractButton *checkbox);
    void toggleAllAgendaSources(NimboAgendaKind kind);
    void changeAgendaPosition(int index);

    NimboAgendaPreferences agendaPreferences;
    std::optional<NimboAgendaSnapshot> agendaSnapshot;
    // Set where calendars are folders the user may add (through a file
    // dialog); the pages' access buttons then offer that.
    std::function<void(NimboAgendaKind)> onAddAgendaFolder;

    QComboBox *agendaPositionPicker;
    QPushButton *editAgendaPositionButton;
    QPushButton *agendaPreviewButton;
    // The range pop-up of the last rebuild, when calendars are readable.
    QComboBox *rangePicker = nullptr;

private:
    QWidget *agendaPermissionsRow(NimboAgendaKind kind, std::optional<NimboAgendaAccess> access);
    QWidget *agendaSourceSection(NimboAgendaKind kind, const QList<NimboAgendaSource> &sources,
                                 const std::optional<QSet<QString>> &selection);
    QWidget *positionSection();
    QComboBox *picker(const QString &label, const QString &identifier);
    void updateAgenda(const NimboAgendaPreferences &changed);

    NimbrellaSettings &m_settings;
    QPointer<QWidget> m_positionRow;
    QString m_focusAwaitingControl;
};
