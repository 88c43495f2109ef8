#pragma once

#include "main/system-schedules/NimboSystemRule.h"
#include "platform/SystemActions.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class Clock;
class ImportedMorvitRuleEditor;
class QDialog;

// The sheet in which one system rule is created or edited (new, stored and
// imported rules alike). It hands the edited rule to `onSave`, which throws a
// NimboSystemFailure to keep the sheet open with its text; it stores nothing.
class SystemScheduleEditor : public QObject
{
    Q_OBJECT
public:
    // What the form asks of the system about the actions' permissions.
    struct Permissions
    {
        // Whether this user may shut down; `asking` lets the system ask the
        // user where it can. Answers on the main thread; unset: no hint.
        std::function<void(bool asking, std::function<void(SystemActions::Access)> answer)> shutdownAccess;
        // Where shut-down permission is granted; unset: no such place here.
        std::function<void()> openShutdownSettings;
        // Whether locking the screen is allowed; unset: nothing to allow.
        std::function<bool()> screenLockAccess;
        std::function<bool()> requestScreenLockAccess;
        std::function<void()> openScreenLockSettings;
    };

    SystemScheduleEditor(const NimboSystemRule &rule, bool isNew, Clock &clock, Permissions permissions = {},
                         QObject *parent = nullptr);
    ~SystemScheduleEditor() override;

    std::function<void(const NimboSystemRule &)> onSave;

    QDialog *panel() const { return m_panel; }
    ImportedMorvitRuleEditor *form() const { return m_form; }

private:
    QPointer<QDialog> m_panel;
    ImportedMorvitRuleEditor *m_form = nullptr;
};
