// The per-display submenu of the status menu, mouse pass-through of the
// covers, and the settings a first launch starts with.
#include "main/Nimbrella.h"

#include "main/cards/NimboAgendaPreferences.h"
#include "main/covers/CoverWindow.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>

// ---- Display menu -------------------------------------------------------------------------------

void Nimbrella::refreshDisplayMenu()
{
    // 1.
    QAction *displayItem = m_statusMenu ? m_statusMenu->items().displayMenuItem.data() : nullptr;
    // The status menu, its item or the item's submenu can each be absent; the refresh then has
    // nothing to fill and leaves quietly.
    QMenu *menu = displayItem ? displayItem->menu() : nullptr;
    if (!menu)
        return;
    // 2.
    const QList<NimboDisplay> displays = orderedDisplays();
    // 3.
    const bool hidden = operationMode == OperationMode::meeting || operationMode == OperationMode::blackScreen
        || displays.size() < 2 || mode == NimboMode::preview;
    // Visibility is settled before the early return below, and the old entries are cleared in both
    // cases, so a hidden submenu keeps no stale displays.
    displayItem->setVisible(!hidden);
    // 4.
    for (QAction *item : menu->actions()) {
        // The item leaves the menu at once but is destroyed from the event loop. Deleting it
        // directly would be fatal if a refresh ran inside that item's own triggered signal. The
        // loop walks the list returned by actions(), so removing entries does not disturb it.
        menu->removeAction(item);
        item->deleteLater();
    }
    if (hidden)
        return;
    // 5.
    const bool canStart = canStartCoveringDisplays();
    const bool canRestore = !restoreAuthenticationPending() && !restoreButtonTransition.has_value();
    QPointer<Nimbrella> self(this);
    for (const NimboDisplay &display : displays) {
        // One flag picks both the title and the permission: a covered display offers restoring and
        // depends on canRestore, an uncovered one offers a rest and depends on canStart.
        const bool covered = isNimboVisible(display);
        const QString name = displayName(display, displays);
        const QString title = covered ? L("%@ · 恢复显示", name) : L("%@ · 开始休息", name);
        // Qt menus read a single "&" as a mnemonic mark, so a display named "A&B" must be passed
        // as "A&&B" to appear correctly.
        QAction *item = menu->addAction(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(display.identifier);
        item->setEnabled(covered ? canRestore : canStart);
        applyModeKeyEquivalent(item, display.identifier);
        connect(item, &QAction::triggered, this, [self, item] {
            if (self && item)
                self->toggleDisplayFromMenu(item->data());
        });
    }
}

void Nimbrella::toggleDisplayFromMenu(const QVariant &representedObject)
{
    // Only a real string is taken as an identifier; an empty or otherwise typed value is ignored
    // rather than converted to text.
    if (representedObject.typeId() == QMetaType::QString)
        toggleDisplay(representedObject.toString());
}

// ---- Mouse pass-through ------------------------------------------------------------------------

void Nimbrella::setMouseThrough(bool allowed)
{
    // 1.
    defaults.setValue(QStringLiteral("allowsMouseThrough"), allowed);
    // 2. An online video stays usable whatever the setting.
    const bool passes = coverMousePassesThrough() && !restoreAuthenticationPending();
    // While a restore authentication is pending, passes is false, so the covers take the mouse
    // even with the setting on.
    for (CoverWindow *cover : std::as_const(covers))
        cover->setIgnoresMouseEvents(!cover->usesOnlineVideo && passes);
    // 3.
    refreshNimboOptions();
}

// ---- First launch -------------------------------------------------------------------------------

bool Nimbrella::isFirstSetup(const UserDefaults &store)
{
    if (store.boolValue(QStringLiteral("onboardingPresented")))
        return false;
    // Presence decides, not the value: a stored false under one of these keys still marks an
    // earlier setup.
    for (const char *key : {"overlayShortcutDefaultsInitialized", "nimboStyle", "blackNimbo", "nimboOverlayText",
                            "nimboOverlayClock", "healthReminderState", "nimboDisplayStyleLibrary",
                            "nimboDisplayStyleLibraryV2"})
        if (store.contains(QLatin1String(key)))
            return false;
    return true;
}

bool Nimbrella::applyFirstSetupDefaults(UserDefaults &store)
{
    // Must come before the first write, because nimboStyle, stored below, is itself a key that
    // isFirstSetup looks for. For the same reason a second call on that store changes nothing and
    // returns false.
    if (!isFirstSetup(store))
        return false;
    const NimboDisplayStyle starter = NimboDisplayStyleLibrary::starterStyle(NimboStyle::frosted);
    store.setValue(QStringLiteral("nimboStyle"), NimboEnum::rawValue(starter.background));
    // The starter's look fills what the file lacks; values of the user's
    // own (a ribbed glass width, say) stay.
    const QVariantMap look = starter.appearance.saved();
    for (auto it = look.cbegin(); it != look.cend(); ++it)
        if (!store.containsPersistent(it.key()))
            store.setValue(it.key(), it.value());
    store.setValue(QStringLiteral("nimboOverlayClock"), starter.clock.saved());
    // Either key, the older choice or this one, is respected as it stands; the default is stored
    // only when both are absent.
    if (!store.contains(QStringLiteral("hideAppRemindersOnRest")) && !store.contains(QStringLiteral("nimboReminderVisibility")))
        store.setValue(QStringLiteral("hideAppRemindersOnRest"), true);
    if (!store.contains(QLatin1String(NimboAgendaPreferences::kDefaultsKey))) {
        // The agenda starts enabled but with events and reminders both switched off and no
        // calendar or list selected. Agenda preferences that are already stored are left alone as
        // a whole.
        NimboAgendaPreferences agenda;
        agenda.enabled = true;
        agenda.showEvents = false;
        agenda.showReminders = false;
        agenda.calendarIDs = QSet<QString>();
        agenda.reminderListIDs = QSet<QString>();
        agenda.eventDays = 1;
        agenda.eventFilter = NimboAgendaEventFilter::all;
        agenda.reminderFilter = NimboAgendaReminderFilter::all;
        agenda.save(store);
    }
    return true;
}
