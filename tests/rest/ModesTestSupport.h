/*
 * Gives tests of the rest controller ready-made styles and short ways to save modes and entry
 * scripts in the settings and to read back how a script ended. Its set-up builds on that of the
 * base fixture, then replaces the controller's source of modifier keys and saves two styles whose
 * ids the tests can use. Modes and scripts go through the same defaults, with a script tied to its
 * mode by id, so a mode has to be saved or made before its script.
 */
#pragma once

#include "rest/RestTestSupport.h"

#include "main/rest/NimboRestScene.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QTest>

// The rest controller fixture with two saved styles ("Calm" and "Dark") and
// a hand on the modifier keys.
class ModesControllerTest : public RestControllerTest
{
protected:
    void SetUp() override
    {
        // Must come first, since the lines below already use the controller.
        RestControllerTest::SetUp();
        // The member is read at each call, so a test can press or release a key at any time by
        // assigning to modifiers.
        controller->scriptModeModifierFlags = [this] { return modifiers; };
        calmStyle = saveStyle(NimboStyle::frosted, QStringLiteral("Calm"));
        darkStyle = saveStyle(NimboStyle::solid, QStringLiteral("Dark"));
    }
    QUuid saveStyle(NimboStyle kind, const QString &name)
    {
        NimboDisplayStyle style = NimboDisplayStyleLibrary::starterStyle(kind);
        style.id = QUuid::createUuid();
        style.name = name;
        controller->displayStyles().save(style);
        return style.id;
    }
    FakeScriptProcesses &scripts() { return *platform.fakeScripts; }

    // A saved mode; `covering` maps display numbers to styles.
    NimboRestScene saveScene(const QString &name, const QList<std::pair<quint32, std::optional<QUuid>>> &covering,
                             NimboRestScene::Policy policy = {})
    {
        QList<NimboRestScene::Display> entries;
        // The display's current name is copied into the entry. The lookup is dereferenced
        // unchecked, so the number must belong to a display that exists in the fixture.
        for (const auto &[display, style] : covering)
            entries.append({identifier(display), displays().display(display)->name, style});
        NimboRestScene scene = NimboRestScene::make(name, entries, policy, NimboRestScene::Icon::moon);
        // Saving takes the whole list, so the modes already stored are loaded first and the new
        // one goes at the end.
        QList<NimboRestScene> scenes = NimboRestScene::load(defaults());
        scenes.append(scene);
        NimboRestScene::save(scenes, defaults());
        return scene;
    }
    void saveScript(const NimboRestScene &scene, const QString &source, std::optional<int> delay)
    {
        NimboModeScript script;
        script.enabled = true;
        script.source = source;
        script.delaySeconds = delay;
        script.save(scene.id, defaults());
    }
    std::optional<NimboModeScript::Result> lastRun(const NimboRestScene &scene)
    {
        // A lookup that inserts nothing, so asking about a mode whose script has no recorded run
        // gives nullopt and leaves the controller's record as it was.
        const auto it = controller->lastModeScriptRun.constFind(scene.id);
        return it == controller->lastModeScriptRun.constEnd() ? std::nullopt : std::optional(*it);
    }

    QUuid calmStyle, darkStyle;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
