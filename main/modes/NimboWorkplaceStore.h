#pragma once

#include "main/modes/NimboModeRule.h"
#include "main/modes/NimboModeRuleExecution.h"
#include "main/modes/NimboWorkplace.h"

#include <QHash>
#include <QList>

#include <optional>

class UserDefaults;

// The saved workplaces, the mode rules with the last handled occurrence of
// each, and the history of mode-rule execution records, kept in the settings
// store. Main thread only.
class NimboWorkplaceStore
{
public:
    static inline const QString kStateKey = QStringLiteral("nimbrellaWorkplacesAndModeRules.v1");
    static inline const QString kHistoryKey = QStringLiteral("nimbrellaModeRuleHistory.v1");
    static constexpr int kHistoryLimit = 100;

    explicit NimboWorkplaceStore(UserDefaults &defaults);

    const QList<NimboWorkplace> &profiles() const { return m_profiles; }
    const QList<NimboModeRule> &rules() const { return m_rules; }
    // Rule id -> the occurrence of that rule handled last (reference seconds).
    const QHash<QUuid, double> &lastRun() const { return m_lastRun; }
    // As stored: newest first, at most kHistoryLimit.
    const QList<NimboModeRuleExecution> &history() const { return m_history; }
    // Raised whenever the history is cleared, so that late records of work
    // started before can be told apart.
    int historyGeneration() const { return m_historyGeneration; }

    QList<NimboModeRuleExecution> executionHistory() const;
    std::optional<NimboWorkplace> matching(const QStringList &displayIDs) const;
    const NimboWorkplace *profile(const QUuid &id) const;
    const NimboModeRule *rule(const QUuid &id) const;

    // One workplace per display group: saving a saved group keeps its id,
    // position and (unless the new one has one) its icon.
    NimboWorkplace save(const NimboWorkplace &workplace);
    void removeProfile(const QUuid &id);
    std::optional<NimboWorkplace> setIcon(NimboWorkplace::Icon icon, const QUuid &id);

    // False, changing nothing, for an invalid rule or one that conflicts
    // with another stored rule.
    bool save(const NimboModeRule &rule);
    void removeRule(const QUuid &id);
    void setLastRun(const QUuid &ruleID, double occurrence);

    void persist();
    void recordExecution(const NimboModeRuleExecution &record);
    void clearExecutionHistory();
    void reset();

private:
    void load();
    void persistHistory();

    UserDefaults &m_defaults;
    QList<NimboWorkplace> m_profiles;
    QList<NimboModeRule> m_rules;
    QHash<QUuid, double> m_lastRun;
    QList<NimboModeRuleExecution> m_history;
    int m_historyGeneration = 0;
};
