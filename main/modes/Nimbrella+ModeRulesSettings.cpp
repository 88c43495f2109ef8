// The controller's side of the mode-rules page and the workplace card: the
// page is made once and bound to the controller's operations, and the
// controller pushes its rules, choices, workplaces and idle mode into it.
#include "main/Nimbrella.h"

#include "main/modes/NimboModeRulesView.h"
#include "main/modes/NimboWorkplaceSettings.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QTimer>

bool Nimbrella::canEditModeRules() const { return mode == NimboMode::clear && covers.isEmpty() && canOpenSettings(); }

void Nimbrella::bindModeRulesPage(NimbrellaSettings &window)
{
    if (!m_modeRulesView) {
        auto *page = new NimboModeRulesView(m_platform.clock());
        QPointer<Nimbrella> self(this);
        page->onSave = [self](const NimboModeRule &rule) -> std::optional<QString> {
            if (!self || !self->canEditModeRules())
                return L("请先结束休息或预览");
            if (!self->workplaceStore().save(rule))
                return L("这个时间已有另一条适用的模式规则。");
            self->scheduleModeRules();
            return std::nullopt;
        };
        page->onSaved = [self](const NimboModeRule &rule) {
            if (!self || rule.behavior != NimboModeRule::Behavior::prompt)
                return;
            // Saved either way; a refusal only tells the person where to allow it.
            if (!self->m_platform.notifications().requestAuthorization(4))
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->showConfigurationError(QStringLiteral("系统通知已关闭"),
                                                     L("可在 macOS 的通知设置中允许岚帷发送通知。"));
                });
        };
        page->onRemove = [self](const NimboModeRule &rule) {
            if (!self || !self->canEditModeRules())
                return;
            QString name = L("模式切换规则");
            for (const NimboModeRuleChoice &choice : self->modeRuleChoices())
                if (choice.id == rule.target)
                    name = choice.title;
            const QUuid id = rule.id;
            self->confirmModePreferenceRemoval(name, std::nullopt, [self, id] {
                if (!self || !self->canEditModeRules())
                    return;
                self->workplaceStore().removeRule(id);
                self->scheduleModeRules();
            });
        };
        page->onPreview = [self](const NimboModeRule &rule) -> std::optional<QString> {
            if (!self)
                return L("当前无法预览模式画面。");
            return self->previewModeRule(rule);
        };
        page->executionHistory = [self] {
            return self ? self->workplaceStore().executionHistory() : QList<NimboModeRuleExecution>{};
        };
        page->onClearHistory = [self] {
            if (self)
                self->workplaceStore().clearExecutionHistory();
        };
        bindIdleModeSettings(*page);
        auto *scroll = new QScrollArea;
        SettingsAccessibility::leaveFocusToControls(scroll);
        SettingsPageKit::installSettingsSections({page}, scroll);
        window.setModeRulesPage(scroll->widget(), scroll);
        m_modeRulesView = page;
    }
    syncWorkplaceSettings();
}

NimboModeRulesView *Nimbrella::modeRulesView() const { return m_modeRulesView; }

void Nimbrella::syncModeRulesSettings()
{
    // 1.
    if (!m_modeRulesView)
        return;
    // 2.
    const bool canEdit = canEditModeRules();
    NimboWorkplaceStore &store = workplaceStore();
    m_modeRulesView->sync(store.rules(), modeRuleChoices(), store.profiles(), canEdit);
    // 3.
    syncIdleModeSettings(*m_modeRulesView, canEdit);
    m_modeRulesView->setIdleTimeUnavailable(!physicalInputIdleSeconds());
}

void Nimbrella::bindIdleModeSettings(NimboModeRulesView &page)
{
    QPointer<Nimbrella> self(this);
    // A refused change puts the page's controls back.
    page.onIdleModeChange = [self](const NimboIdleModePreferences &preferences) {
        if (!self)
            return;
        self->setIdleModePreferences(preferences);
        self->syncModeRulesSettings();
    };
    auto changed = idleModePreferencesChanged;
    idleModePreferencesChanged = [self, changed] {
        if (changed)
            changed();
        if (self)
            self->syncModeRulesSettings();
    };
}

void Nimbrella::syncIdleModeSettings(NimboModeRulesView &page, bool canEdit)
{
    QList<std::pair<QUuid, QString>> modes;
    for (const NimboRestScene &scene : NimboRestScene::load(defaults))
        modes.append({scene.id, scene.name});
    page.syncIdleMode(idleModePreferences(), modes, canEdit);
}
