#pragma once

#include "main/settings/NimboSwitch.h"

#include <QUuid>

#include <functional>
#include <optional>

struct NimboSystemRule;

// The on/off switch of one system rule. It carries the rule's identifier so
// that the pane finds it again after a rebuild, and reports clicks through
// `onToggle`. An imported rule's switch is never clickable.
class SystemScheduleRuleSwitch : public NimboSwitch
{
    Q_OBJECT
public:
    explicit SystemScheduleRuleSwitch(QWidget *parent = nullptr);

    std::optional<QUuid> ruleID;
    std::function<void(bool on)> onToggle;

    // Shows the rule as the pane last supplied it.
    void update(const NimboSystemRule &rule, const QString &title, bool masterPaused, std::function<void(bool)> toggle);

private:
    void changeState();
};
