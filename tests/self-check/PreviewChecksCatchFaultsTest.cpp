// Self-check steps that must fail when what they check is broken: the date
// drag when the cover keeps clicks from the clock, the mode menu when one of
// its commands is wired to another's action, the keep-awake checks when the
// menu's keep-awake entry is not drawn by its row or the row shows another
// scope.
#include "main/Nimbrella.h"
#include "main/covers/CoverWindow.h"
#include "main/rest/NimboKeepAwakeMenuRow.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/self-check/NimboRestAutomationSections.h"
#include "main/self-check/NimboPreviewChecks.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/shell/Localization.h"
#include "restore/LaunchedControllerTest.h"

#include <QAction>
#include <QActionEvent>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using SelfCheckFaults = LaunchedControllerTest;

// A view of the cover lying over all of it, clock included, that takes
// clicks and hands them to nothing beneath: what a real pointer meets.
class ViewOverEveryCover : public QObject
{
public:
    ViewOverEveryCover() { qApp->installEventFilter(this); }
    ~ViewOverEveryCover() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *cover = qobject_cast<CoverWindow *>(watched);
        const QEvent::Type type = event->type();
        if (m_adding || !cover || (type != QEvent::Show && type != QEvent::Resize && type != QEvent::ChildAdded))
            return false;
        // Kept over the whole cover and above every view added to it.
        auto *overlay = cover->findChild<QWidget *>(QStringLiteral("overlay"), Qt::FindDirectChildrenOnly);
        if (!overlay) {
            m_adding = true;
            overlay = new QWidget(cover);
            overlay->setObjectName(QStringLiteral("overlay"));
            m_adding = false;
        }
        overlay->setGeometry(cover->rect());
        overlay->show();
        overlay->raise();
        return false;
    }

private:
    bool m_adding = false;
};

// A controller as the self-check has it: not launched as a user's copy.
class SelfCheckController : public LaunchedControllerTest
{
protected:
    SelfCheckController() { launches = false; }
};

TEST_F(SelfCheckController, TheDateDragFailsWhereTheCoverKeepsClicksFromTheClock)
{
    for (const bool swallowed : {false, true}) {
        SCOPED_TRACE(swallowed ? "a view over the clock" : "the clock reachable");
        std::optional<ViewOverEveryCover> overlay;
        if (swallowed)
            overlay.emplace();
        NimboPreviewBaseline baseline;
        NimboPreviewResults results;
        NimboPreviewChecks checks(*controller, baseline, results);
        // The clock check, over covers as the run has them then, stores the
        // flip clock with the date line the drag moves.
        controller->toggleCover();
        checks.textAndClock();
        controller->clearNimbos(std::nullopt);
        ControllerTesting::settle();
        checks.clockDateEditing();
        EXPECT_EQ(results.clockDateEditing, !swallowed);
        EXPECT_TRUE(controller->covers.isEmpty());
        ControllerTesting::settle();
    }
}

// Wires the named command of the modes submenu to another action once the
// menu is built: the next item's addition comes after its connection.
class MiswiredModeCommand : public QObject
{
public:
    MiswiredModeCommand(QString command, QString next, std::function<void()> wrongAction)
        : m_command(std::move(command)), m_next(std::move(next)), m_wrongAction(std::move(wrongAction))
    {
        qApp->installEventFilter(this);
    }
    ~MiswiredModeCommand() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu || event->type() != QEvent::ActionAdded || static_cast<QActionEvent *>(event)->action()->text() != m_next)
            return false;
        for (QAction *action : menu->actions())
            if (action->text() == m_command) {
                QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
                QObject::connect(action, &QAction::triggered, action, m_wrongAction);
            }
        return false;
    }

private:
    QString m_command, m_next;
    std::function<void()> m_wrongAction;
};

// A command of the modes submenu, the item added after it, and what it does instead.
struct ModeCommandFault
{
    const char *name;
    const char *command;
    const char *next;
    void (*wrongAction)(Nimbrella &);
};

QString modeCommandTitle(const char *key)
{
    return QLatin1String(key) == QLatin1String("管理模式") ? L(key) + QStringLiteral("…") : L(key);
}

class SelfCheckModeMenuFaults : public LaunchedControllerTest, public ::testing::WithParamInterface<ModeCommandFault>
{
};

TEST_F(SelfCheckFaults, TheModeMenuCheckPassesWithTheMenuAsBuilt)
{
    EXPECT_TRUE(controller->testRestScenes());
}

TEST_P(SelfCheckModeMenuFaults, TheModeMenuCheckFailsWhereACommandDoesAnothersAction)
{
    Nimbrella *c = controller.get();
    const ModeCommandFault fault = GetParam();
    MiswiredModeCommand miswired(modeCommandTitle(fault.command), modeCommandTitle(fault.next), [c, fault] { fault.wrongAction(*c); });
    EXPECT_FALSE(controller->testRestScenes());
}

INSTANTIATE_TEST_SUITE_P(
    EachCommand, SelfCheckModeMenuFaults,
    ::testing::Values(ModeCommandFault{"CreateOpensTheModesPage", "创建模式…", "管理模式", [](Nimbrella &c) { c.showModeSettings(); }},
                      ModeCommandFault{"ManageOpensTheModeRules", "管理模式", "设置模式切换规则…", [](Nimbrella &c) { c.showModeRules(); }},
                      ModeCommandFault{"ManageDoesNothing", "管理模式", "设置模式切换规则…", [](Nimbrella &) {}}),
    [](const ::testing::TestParamInfo<ModeCommandFault> &info) { return std::string(info.param.name); });

// How the keep-awake entry of the status menu goes wrong: nothing, a row
// showing the continuous scope while keep-awake is off, or an entry drawn by
// no row or by a view of another kind, as the menu's plain item would be.
enum class KeepAwakeEntryFault
{
    none,
    otherScope,
    noRow,
    otherView,
};

// Swaps the view of the keep-awake entry as the menu adds it.
class KeepAwakeEntryView : public QObject
{
public:
    explicit KeepAwakeEntryView(KeepAwakeEntryFault fault) : m_fault(fault) { qApp->installEventFilter(this); }
    ~KeepAwakeEntryView() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!qobject_cast<QMenu *>(watched) || event->type() != QEvent::ActionAdded)
            return false;
        auto *entry = qobject_cast<QWidgetAction *>(static_cast<QActionEvent *>(event)->action());
        if (!entry || !qobject_cast<NimboKeepAwakeMenuRow *>(entry->defaultWidget()))
            return false;
        // Before the menu takes the view into use, when it can still change.
        entry->setDefaultWidget(m_fault == KeepAwakeEntryFault::otherView ? new QLabel(entry->text()) : nullptr);
        return false;
    }

private:
    KeepAwakeEntryFault m_fault;
};

struct KeepAwakeEntryCase
{
    const char *name;
    KeepAwakeEntryFault fault;
};

class SelfCheckKeepAwakeFaults : public LaunchedControllerTest, public ::testing::WithParamInterface<KeepAwakeEntryCase>
{
};

TEST_P(SelfCheckKeepAwakeFaults, TheKeepAwakeChecksPassOnlyWithTheRowShowingTheScope)
{
    const KeepAwakeEntryFault fault = GetParam().fault;
    std::optional<KeepAwakeEntryView> swapped;
    if (fault == KeepAwakeEntryFault::noRow || fault == KeepAwakeEntryFault::otherView) {
        swapped.emplace(fault);
        controller->installStatusMenu();
    }
    // The tools answer as in the scenario, which runs them as automation.
    controller->automationRunning = true;
    ASSERT_TRUE(NimboRestAutomationSections::restPowerMode(*controller));
    if (fault == KeepAwakeEntryFault::otherScope) {
        ASSERT_NE(controller->keepAwakeMenuRow(), nullptr);
        controller->keepAwakeMenuRow()->setScope(L("持续"));
    }
    const bool passed = NimboRestAutomationSections::keepAwakeFromMenu(*controller) && NimboRestAutomationSections::keepAwakeTools(*controller);
    EXPECT_EQ(passed, fault == KeepAwakeEntryFault::none);
    controller->setKeepAwakeMode(NimboRestPowerMode::system);
    controller->automationRunning = false;
}

INSTANTIATE_TEST_SUITE_P(EachEntry, SelfCheckKeepAwakeFaults,
                         ::testing::Values(KeepAwakeEntryCase{"AsBuilt", KeepAwakeEntryFault::none},
                                           KeepAwakeEntryCase{"RowShowsTheContinuousScope", KeepAwakeEntryFault::otherScope},
                                           KeepAwakeEntryCase{"PlainItem", KeepAwakeEntryFault::noRow},
                                           KeepAwakeEntryCase{"ViewOfAnotherKind", KeepAwakeEntryFault::otherView}),
                         [](const ::testing::TestParamInfo<KeepAwakeEntryCase> &info) { return std::string(info.param.name); });

} // namespace
