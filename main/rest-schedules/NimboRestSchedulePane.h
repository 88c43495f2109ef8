#pragma once

#include "main/rest-schedules/NimboRestScheduleEditor.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class NimboRestScheduleStore;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The settings page of rest schedules: the master switch with the next-start
// and last-skip lines, one card per rule (preview, actions, switch), and the
// buttons that create a rule and show the history. It edits the store
// directly and redraws whenever the store announces a change.
class NimboRestSchedulePane : public QWidget
{
    Q_OBJECT
public:
    // `onPreview` answers nothing when the preview shows, else why not.
    using Preview = std::function<std::optional<QString>(const NimboRestScheduleTarget &)>;

    NimboRestSchedulePane(NimboRestScheduleStore &store, Preview onPreview, Clock &clock,
                          NimboRestScheduleEditor::ConnectedDisplays connectedDisplays, QWidget *parent = nullptr);
    ~NimboRestSchedulePane() override;

    void refresh();
    QString subtitle(const NimboRestScheduleRule &rule) const;

    void changeMaster();
    void addRule();
    void showExecutionHistory();
    void toggleRule(QAbstractButton *toggle);
    void editRule(const QUuid &id);
    void moveRule(const QUuid &id, int offset);
    void confirmRemoveRule(const QUuid &id);
    void previewRule(const QUuid &id);
    void showEditor(const NimboRestScheduleRule &rule, bool isNew);

    QAbstractButton *master() const { return m_master; }
    QLabel *wakeStatus() const { return m_wakeStatus; }
    QLabel *skipStatus() const { return m_skipStatus; }
    QWidget *rows() const { return m_rows; }
    NimboRestScheduleEditor *editor() const { return m_editor.get(); }
    QWidget *historyPanel() const { return m_historyPanel; }
    // Each rule card's actions button, in display order.
    QList<QToolButton *> actionButtons() const;

private:
    void build();
    std::optional<NimboRestScheduleRule> rule(const QUuid &id) const;
    QWidget *scheduleCard(const QList<QWidget *> &views);

    NimboRestScheduleStore &m_store;
    Preview m_onPreview;
    Clock &m_clock;
    NimboRestScheduleEditor::ConnectedDisplays m_connectedDisplays;
    QScrollArea *m_page = nullptr;
    QLabel *m_wakeStatus = nullptr;
    QLabel *m_skipStatus = nullptr;
    QAbstractButton *m_master = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowStack = nullptr;
    std::unique_ptr<NimboRestScheduleEditor> m_editor;
    QPointer<QWidget> m_historyPanel;
};
