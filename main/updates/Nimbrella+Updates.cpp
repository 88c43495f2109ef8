// The update members of the application controller: the update controller,
// the interruption test it is given, and the status menu's update item.
#include "main/Nimbrella.h"

#include "main/shell/menu/NimboStatusMenu.h"
#include "main/updates/NimboUpdates.h"
#include "platform/Platform.h"

NimboUpdates &Nimbrella::updates()
{
    if (!m_updates) {
        QPointer<Nimbrella> self(this);
        m_updates = std::make_unique<NimboUpdates>(updateBundle(),
                                                   [self] { return self && self->canInterruptForUpdates(); },
                                                   &m_platform.updateFramework());
    }
    return *m_updates;
}

bool Nimbrella::canInterruptForUpdates() const
{
    return operationMode != OperationMode::meeting && covers.isEmpty() && mode == NimboMode::clear && !screenIsLocked
        && systemAwake && playerSessionActive && playerDisplaysAwake && !restoreAuthenticationPending()
        && !positionEditor && !restoreButtonTransition;
}

void Nimbrella::startUpdates()
{
    NimboUpdates &controller = updates();
    QPointer<Nimbrella> self(this);
    controller.onChange = [self] {
        if (self)
            self->syncUpdatePresentation();
    };
    controller.start();
}

void Nimbrella::refreshUpdateInterruptionPolicy()
{
    updates().refreshInterruptionPolicy();
    syncUpdatePresentation();
}

void Nimbrella::syncUpdatePresentation()
{
    NimboUpdates &controller = updates();
    // The about page has no update row yet; only the menu item follows.
    bool canCheck = false;
    if (controller.canInterrupt() && controller.channel != NimboUpdates::Channel::preview) {
        if (controller.channel == NimboUpdates::Channel::appStore || controller.pendingRelaunch)
            canCheck = true;
        else
            canCheck = controller.updater() && controller.updater()->canCheckForUpdates();
    }
    if (m_statusMenu)
        m_statusMenu->setEnabled(m_statusMenu->items().updateMenuItem, canCheck);
}

void Nimbrella::checkForUpdates()
{
    updates().checkForUpdates();
}
