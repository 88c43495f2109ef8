#pragma once

#include "main/restore/NimboPositionTarget.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/styles/NimboDisplayStyle.h"
#include "platform/SessionMonitor.h"

#include <QMap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class NimboDisplayStyleEditor;
class NimboDisplayStyleLibrary;
class QAbstractButton;
class QComboBox;
class QCheckBox;
class QPushButton;
class QToolButton;
class SettingsSubsectionBar;
class UserDefaults;

// The style library and display assignment pane of the settings window's
// Appearance tab: the named styles with their tiles and actions, the
// default style, and per display its style, number and rest participation.
// Library changes go through the library, which persists and announces them;
// everything else leaves through the callbacks.
class NimboDisplayStyleSettings : public QWidget
{
    Q_OBJECT
public:
    enum class DisplayParticipation { included, excluded, work };
    using Displays = QList<std::pair<QString, QString>>; // (display key, name)
    using PositionCompletion = std::function<void(std::optional<QPointF>)>;

    NimboDisplayStyleSettings(NimboDisplayStyleLibrary &library, const Displays &displays,
                              std::function<void(const NimboDisplayStyle &, const std::optional<QString> &, bool)> onPreview,
                              Clock &clock, UserDefaults &defaults, QWidget *parent = nullptr);
    ~NimboDisplayStyleSettings() override;

    std::function<void(const NimboDisplayStyle &, const std::optional<QString> &, NimboPositionTarget, PositionCompletion)>
        onPositionPreview;
    std::function<void()> onExitMeetingForPreview;
    // Sections the owner builds and syncs, shown on the display page; the
    // pane keeps them while another page shows.
    QPointer<QWidget> displayScopeSection;
    QPointer<QWidget> workplaceSection;
    std::function<void(const QString &, bool)> onDisplayParticipationChange;
    std::function<std::optional<QString>(const QString &, int)> onDisplayNumberChange;
    // The style editor's sheet has gone: what it held back may be offered again.
    std::function<void()> onEditorClosed;
    // What the editor's preview clock follows for time-zone, clock and wake changes.
    QPointer<SessionMonitor> session;

    Q_INVOKABLE void refresh();
    void updateDisplays(const Displays &displays);
    void syncPreviewAvailability(const std::optional<QString> &unavailableReason);
    // `shortcutsWork` false: the desktop takes no global shortcuts, and the
    // shortcuts show dimmed.
    void syncDisplayNumbers(const QMap<QString, int> &numbers, const QMap<QString, QString> &shortcuts, bool editable,
                            bool shortcutsWork = true);
    void syncDisplayScope(const QMap<QString, DisplayParticipation> &participation, bool editable,
                          const std::optional<QString> &hint, const std::optional<QString> &focusing = std::nullopt);

    SettingsSubsectionBar *section();
    Q_INVOKABLE void changeSection();
    // Opens the style editor on a working copy; the library gets the style
    // only when the user saves. Refused while an editor or a sheet is open.
    void edit(const NimboDisplayStyle &style, const std::optional<QString> &assigningTo, bool importing);

    // Library actions.
    void newStyle();
    void createFromPreset(int index);
    void editStyle(const QString &identifier);
    void duplicateStyle(const QUuid &id);
    void duplicateForDisplay(const QString &displayKey);
    void moveStyle(const QUuid &id, int move);
    void renameStyle(const QUuid &id);
    void deleteStyle(const QUuid &id);
    void chooseStyleFile();
    void importStyleFile(const QString &path);
    void exportStyle(const QUuid &id);
    bool exportStyle(const QUuid &id, const QString &path);
    void showShareError(const QString &message, const QString &title);

    // Display actions.
    void assignStyle(const QString &displayKey, const std::optional<QUuid> &id);
    void changeDefault(const QUuid &id);
    void changeDisplayNumber(const QString &displayKey, int number);
    void changeParticipation(const QString &displayKey, bool included);
    void previewDisplay(const QString &displayKey);
    void previewStyle(const QString &identifier);

    // The style a "new style" starts from: the current look on a base appearance.
    static NimboDisplayStyle newStyleDraft(const NimboDisplayStyle &fromCurrentLook);
    // The share file's proposed name for a style name.
    static QString exportFileName(const QString &styleName);
    // The detail line under a library row.
    QString libraryDetail(const NimboDisplayStyle &style) const;

    NimboDisplayStyleLibrary &library() const { return m_library; }
    const Displays &displays() const { return m_displays; }
    NimboDisplayStyleEditor *editor() const { return m_editor; }
    const std::optional<QString> &previewUnavailableReason() const { return m_previewUnavailableReason; }
    QWidget *content() const { return m_content; }
    const QMap<QString, QComboBox *> &stylePickers() const { return m_stylePickers; }
    const QMap<QString, QComboBox *> &numberPickers() const { return m_numberPickers; }
    const QMap<QString, QCheckBox *> &participationCheckboxes() const { return m_participationCheckboxes; }
    Clock &clock() const { return m_clock; }
    UserDefaults &defaults() const { return m_defaults; }

private:
    void keepHandedInSections();
    std::optional<NimboDisplayStyle> style(const std::optional<QUuid> &id) const;
    // A style id that names a style of the library; a stale one counts as none.
    std::optional<QUuid> liveAssignment(const QString &displayKey) const;
    QPushButton *button(const QString &title, bool isPreview);
    QWidget *card(const QList<QWidget *> &rows) const;
    QWidget *previewTile(const NimboDisplayStyle &style, int width) const;
    QWidget *previewAvailabilityNotice();
    QWidget *makeLibraryActions(bool compact);
    QList<QWidget *> libraryRows();
    QList<QWidget *> styleLibraryRows(const NimboDisplayStyle &style);
    QList<QWidget *> displayRows();
    QComboBox *stylePicker(const QString &fallback, const std::optional<QUuid> &selected);
    bool canBeginSheet() const;

    NimboDisplayStyleLibrary &m_library;
    std::function<void(const NimboDisplayStyle &, const std::optional<QString> &, bool)> m_onPreview;
    Clock &m_clock;
    UserDefaults &m_defaults;
    Displays m_displays;
    QMap<QString, DisplayParticipation> m_displayParticipation;
    bool m_editsDisplayParticipation = false;
    std::optional<QString> m_displayScopeHint;
    QMap<QString, int> m_displayNumbers;
    QMap<QString, QString> m_displayShortcuts;
    bool m_displayShortcutsWork = true;
    bool m_editsDisplayNumbers = false;
    QMap<QString, QCheckBox *> m_participationCheckboxes;
    QMap<QString, QComboBox *> m_numberPickers;
    QMap<QString, QComboBox *> m_stylePickers;
    QWidget *m_content;
    SettingsSubsectionBar *m_section = nullptr;
    QPointer<NimboDisplayStyleEditor> m_editor;
    std::optional<QString> m_previewUnavailableReason;
};
