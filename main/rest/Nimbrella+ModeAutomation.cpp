// The custom-mode tools of the automation interface.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>

// The caller passes the identifiers of the connected displays, so one query of the platform serves
// every row. Displays saved in the scene but not connected are listed too, marked as such; one
// without a style of its own gets a null `style_id`, so the key is present either way.
QJsonObject Nimbrella::automationRestSceneRow(const NimboRestScene &scene, const QSet<QString> &connected) const
{
    const NimboRestScene::Policy policy = scene.policy();
    QJsonArray displays;
    for (const NimboRestScene::Display &display : scene.displays)
        displays.append(QJsonObject{
            {QStringLiteral("id"), display.id},
            {QStringLiteral("name"), display.name},
            {QStringLiteral("connected"), connected.contains(display.id)},
            {QStringLiteral("style_id"), display.styleID ? QJsonValue(NimboRestScene::uuidString(*display.styleID))
                                                         : QJsonValue(QJsonValue::Null)}});
    // `available` combines two conditions: custom modes can be switched at all now, and this scene
    // has no problem of its own. `active` is independent of both.
    return QJsonObject{
        {QStringLiteral("id"), NimboRestScene::uuidString(scene.id)},
        {QStringLiteral("name"), scene.name},
        {QStringLiteral("icon"), NimboRestScene::rawValue(scene.icon())},
        {QStringLiteral("active"), isRestSceneActive(scene)},
        {QStringLiteral("entry_script"), modeScriptState(scene.id)},
        {QStringLiteral("policy"),
         QJsonObject{{QStringLiteral("pauses_reminders"), policy.pausesReminders},
                     {QStringLiteral("pauses_timed_rest"), policy.pausesRestSchedule},
                     {QStringLiteral("system_plans"), NimboRestScene::Policy::rawValue(policy.systemPlans)},
                     {QStringLiteral("keeps_mac_awake"), policy.keepsMacAwake}}},
        {QStringLiteral("available"), canSwitchCustomMode() && !restSceneProblem(scene)},
        {QStringLiteral("displays"), displays}};
}

// Returns nothing when the tool is neither of the two handled here, which differs from a failure
// result: a failure means the call was recognised but could not be carried out.
std::optional<NimboAutomationResult> Nimbrella::automationModeTools(const NimboAutomationCall &call)
{
    if (call.tool == QLatin1String("list_rest_scenes")) {
        QSet<QString> connected;
        for (const NimboDisplay &display : NimboDisplay::connected(m_platform.displays()))
            connected.insert(display.identifier);
        QJsonArray scenes;
        for (const NimboRestScene &scene : NimboRestScene::load(defaults))
            scenes.append(automationRestSceneRow(scene, connected));
        return NimboAutomationResult::success(QJsonObject{{QStringLiteral("scenes"), scenes}});
    }
    if (call.tool == QLatin1String("start_rest_scene")) {
        const QJsonValue value = call.arguments.value(QStringLiteral("scene_id"));
        // A missing value, one that is not a string and text that does not parse all end as a null
        // UUID, so the one check below covers them.
        const QUuid id = value.isString() ? QUuid::fromString(value.toString()) : QUuid();
        if (id.isNull())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("scene_id"),
                                                             QStringLiteral("a scheme ID (UUID) from list_rest_scenes"));
        // The scenes are loaded afresh, so an ID from an earlier list whose scene has since been
        // deleted falls through to `scene_unavailable`, while a malformed ID was already answered
        // as an invalid argument.
        for (const NimboRestScene &scene : NimboRestScene::load(defaults))
            if (scene.id == id)
                return startRestSceneIfAvailable(scene);
        return NimboAutomationResult::failure(QStringLiteral("scene_unavailable"),
                                              QStringLiteral("Choose a saved scheme from list_rest_scenes."));
    }
    return std::nullopt;
}
