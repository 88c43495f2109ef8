// Self-check steps that must fail when what they check is broken: the date
// drag when the cover keeps clicks from the clock, the mode menu when one of
// its commands is wired to another's action.
#include "main/Nimbrella.h"
#include "main/covers/CoverWindow.h"
#include "main/self-check/NimboPreviewChecks.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/shell/Localization.h"
#include "restore/LaunchedControllerTest.h"

#include <QAction>
#include <QActionEvent>
#include <QMenu>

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

} // namespace
