/*
 * Turns a menu into plain text and supplies menu commands that write down their own calls, so a
 * test can compare both what a menu shows and what it triggers as strings. The outline walks the
 * actions recursively, one line per action, with submenu rows indented below their opener. The
 * recording commands share one list owned by the caller, which therefore holds the calls in the
 * order they came. The fixture points the process-wide resources directory at a scratch directory
 * for the length of a test and then puts the earlier one back.
 */
#include "MenuTestSupport.h"

#include "main/shell/Localization.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace MenuTestSupport {

// Marks follow the title in a fixed order, so expected strings must keep it: a disabled, checkable
// "Mute" one level down gives two spaces, then "Mute" checkable disabled. Hidden actions are
// listed too, with their own mark.
QString outline(const QMenu *menu, int depth)
{
    QString out;
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const QAction *action : menu->actions()) {
        out += indent;
        if (action->isSeparator()) {
            out += QStringLiteral("---\n");
            continue;
        }
        // A widget action shows its widget rather than its text, so the label is read instead.
        // With no widget, or one that is not a QLabel, the cast gives null and the row reads
        // "(row: )".
        if (auto *widgetAction = qobject_cast<const QWidgetAction *>(action)) {
            auto *label = qobject_cast<QLabel *>(widgetAction->defaultWidget());
            out += QStringLiteral("(row: ") + (label ? label->text() : QString()) + QLatin1Char(')');
        } else {
            out += QLatin1Char('"') + action->text() + QLatin1Char('"');
        }
        // Tests for data being set, not for it being non-empty: an empty string set as data still
        // prints " []".
        if (action->data().isValid())
            out += QStringLiteral(" [") + action->data().toString() + QLatin1Char(']');
        // Portable text keeps the outline the same across platforms and languages.
        if (!action->shortcut().isEmpty())
            out += QStringLiteral(" {") + action->shortcut().toString(QKeySequence::PortableText) + QLatin1Char('}');
        const QString symbol = action->property(NimboStatusMenu::kSymbolProperty).toString();
        if (!symbol.isEmpty())
            out += QStringLiteral(" <") + symbol + QLatin1Char('>');
        if (action->isCheckable())
            out += QStringLiteral(" checkable");
        if (!action->isEnabled())
            out += QStringLiteral(" disabled");
        if (!action->isVisible())
            out += QStringLiteral(" hidden");
        out += QLatin1Char('\n');
        // Runs after the line break, so the submenu's rows start on their own lines.
        if (action->menu())
            out += outline(action->menu(), depth + 1);
    }
    return out;
}

// The callbacks hold a reference to the list, so it must outlive the returned commands.
NimboStatusMenuCommands recordingCommands(QStringList &calls)
{
    // Only the pointer to the name is captured, which works because string literals last as long
    // as the program.
    auto plain = [&calls](const char *name) { return [&calls, name] { calls.append(QString::fromLatin1(name)); }; };
    auto text = [&calls](const char *name) {
        return [&calls, name](const QString &value) { calls.append(QString::fromLatin1(name) + QLatin1Char(':') + value); };
    };
    // A variant that has no string form is recorded as the name and a bare colon.
    auto variant = [&calls](const char *name) {
        return [&calls, name](const QVariant &value) {
            calls.append(QString::fromLatin1(name) + QLatin1Char(':') + value.toString());
        };
    };
    NimboStatusMenuCommands c;
    c.toggleCover = plain("toggleCover");
    c.restore = plain("restore");
    c.exitCustomMode = plain("exitCustomMode");
    c.exitMeetingMode = plain("exitMeetingMode");
    c.chooseWorkDisplayAndRest = text("chooseWorkDisplayAndRest");
    c.showRestHistory = plain("showRestHistory");
    c.selectStyle = text("selectStyle");
    c.toggleNimboText = plain("toggleNimboText");
    c.toggleNimboClock = plain("toggleNimboClock");
    c.toggleCardVisibility = text("toggleCardVisibility");
    c.showDisplayStyleAssignments = plain("showDisplayStyleAssignments");
    c.showDisplayStyleLibrary = plain("showDisplayStyleLibrary");
    c.selectOperationMode = text("selectOperationMode");
    c.selectKeepAwakeMode = text("selectKeepAwakeMode");
    c.selectRestPowerMode = text("selectRestPowerMode");
    c.showRestPowerSettings = plain("showRestPowerSettings");
    c.toggleHealthReminderPause = plain("toggleHealthReminderPause");
    c.toggleHealthRemindersEnabled = plain("toggleHealthRemindersEnabled");
    c.addReminderFromMenu = plain("addReminderFromMenu");
    c.createReminderFromSelection = plain("createReminderFromSelection");
    c.showReminderList = plain("showReminderList");
    c.showHealthReminderSettings = plain("showHealthReminderSettings");
    c.skipNextRestScheduleFromMenu = variant("skipNextRestScheduleFromMenu");
    c.toggleRestSchedules = plain("toggleRestSchedules");
    c.addRestScheduleFromMenu = plain("addRestScheduleFromMenu");
    c.showRestScheduleSettings = plain("showRestScheduleSettings");
    c.showRestScheduleHistory = plain("showRestScheduleHistory");
    c.toggleSystemSchedules = variant("toggleSystemSchedules");
    c.addSystemScheduleFromMenu = plain("addSystemScheduleFromMenu");
    c.showSystemScheduleSettings = plain("showSystemScheduleSettings");
    c.showSystemScheduleHistory = plain("showSystemScheduleHistory");
    c.startSystemSchedulesEmpty = plain("startSystemSchedulesEmpty");
    c.checkForUpdates = plain("checkForUpdates");
    c.showSettings = plain("showSettings");
    c.quitNimbrella = plain("quitNimbrella");
    c.menuWillOpen = plain("menuWillOpen");
    return c;
}

} // namespace MenuTestSupport

void MenuTest::SetUp()
{
    // Must be read before the next line replaces it, or TearDown would restore the scratch
    // directory.
    m_previousResources = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(TestSupport::scratchDirectory());
}

void MenuTest::TearDown()
{
    Localization::setResourcesDirectory(m_previousResources);
}
