// The rest-session submenus of the status menu: which displays rest next,
// the running short rest, and the keyboard menu of short-rest and ambient
// sound choices.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/AccessibleMenuItem.h"
#include "main/shell/menu/ExportedStatusMenu.h"
#include "main/shell/menu/MenuKeyboardFocus.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/shell/LocalizedPercent.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidgetAction>

#include <cmath>
#include <utility>

namespace {

// Remembers which half was used last: true for ambient sounds, false for short rests. The panel's
// tab change and the keyboard menu's switch item both write it, and a new panel opens on it.
const QString kPrefersAmbientTab = QStringLiteral("shortRestMenuPrefersAmbientTab");

// On the cover the person looks at while one is up: a box of its own would
// open beneath the covers. One box at a time, saying the latest reason.
void tellSoundCannotPlay(const QString &text, QWidget *cover)
{
    // The guarded pointer turns null when the box deletes itself on closing, so the next call
    // makes a new box instead of touching a dead one.
    static QPointer<QMessageBox> shown;
    // A box belongs to the cover it was opened on, so a different cover needs a new one. The
    // pointer is cleared by hand because deletion on close is deferred: without that, the check
    // below would still find the closing box and reuse it.
    if (shown && shown->parentWidget() != cover) {
        shown->close();
        shown = nullptr;
    }
    if (!shown) {
        shown = new QMessageBox(QMessageBox::Information, QStringLiteral("Nimbrella"), text, QMessageBox::Ok, cover);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        // Qt can end the application when the last window with this attribute closes. The box must
        // not count as such a window, since the program goes on without any open window.
        shown->setAttribute(Qt::WA_QuitOnClose, false);
        if (cover)
            shown->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    shown->setText(text);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// Once per run: the sound system stays as it is until the session changes.
void tellAmbientSoundCannotPlay(QWidget *cover)
{
    static bool told = false;
    if (!told)
        tellSoundCannotPlay(L("环境音无法播放，可能没有可用的音频输出。已记住你的选择。"), cover);
    told = true;
}

// Menu titles treat "&" as a mnemonic marker; display names keep theirs.
QString plainTitle(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

// Adds an item whose command runs from the event loop after the click, not inside it. Things may
// have changed between building the item, the click and the run, which is why several commands
// below test their conditions again. The action is a child of the menu and goes when the menu is
// cleared, so a caller should not keep the returned pointer past a rebuild.
QAction *Nimbrella::addRestMenuCommand(QMenu *menu, const QString &title, std::function<void(Nimbrella &)> command)
{
    QAction *action = menu->addAction(title);
    // Queued: the command may rebuild the menu that holds this item.
    QPointer<Nimbrella> self(this);
    connect(action, &QAction::triggered, this, [self, command] {
        if (self)
            command(*self);
    }, Qt::QueuedConnection);
    return action;
}

void Nimbrella::refreshRestSessionMenus()
{
    if (!m_statusMenu)
        return;
    const NimboStatusMenu::Items &items = m_statusMenu->items();
    refreshRestScopeMenu(items.restOutcomeItem);
    refreshShortRestMenu(items.shortRestItem);
}

// Without a kept work display, the selected displays rest. With one, the others are worked out
// around it, but a single display is returned as it is: there is no second screen to keep working
// on, so it is the one that rests. An empty stored identifier is passed on as no choice at all.
QList<NimboDisplay> Nimbrella::nextRestDisplays(const QList<NimboDisplay> &displays) const
{
    if (!keepsWorkDisplay())
        return NimboDisplay::targets(displays, selectedDisplays());
    if (displays.size() == 1)
        return displays;
    const QString work = defaults.stringValue(QStringLiteral("workDisplayIdentifier"));
    return NimboWorkDisplay::targets(displays, work.isEmpty() ? std::nullopt : std::optional(work));
}

void Nimbrella::refreshRestScopeMenu(QAction *item)
{
    // 1, 2.
    QMenu *menu = item ? item->menu() : nullptr;
    if (!menu)
        return;
    const QList<NimboDisplay> displays = orderedDisplays();
    // Visibility is set even though the rows are rebuilt in any case: the submenu belongs to daily
    // mode and is hidden during a preview.
    item->setVisible(operationMode == OperationMode::daily && mode != NimboMode::preview);
    menu->clear();
    // 3, 4.
    const bool keep = keepsWorkDisplay();
    // Choosing a work display makes sense from two displays up. With the setting on and two
    // displays, the rows pick which one keeps working; with the setting on and one display, the
    // row is shown but disabled, because there is no alternative to pick.
    const bool choosing = keep && displays.size() > 1;
    const QString work = defaults.stringValue(QStringLiteral("workDisplayIdentifier"));
    const QStringList resting = NimboDisplay::identifiers(nextRestDisplays(displays));
    // 5.
    QString header = L("没有检测到在线显示器");
    if (!displays.isEmpty())
        header = choosing ? L("选择工作显示器") : L("勾选参与下次休息的显示器");
    menu->addAction(header)->setEnabled(false);
    // 6.
    const bool changeable = canChangeRestScope() && (!keep || choosing);
    for (const NimboDisplay &display : displays) {
        // Two monitors of one model are told apart by their numbers.
        const QString name =
            plainTitle(display.info.name.isEmpty() ? display.identifier : displayName(display, displays));
        const bool takesPart = resting.contains(display.identifier);
        QString title = L("%@ · 继续使用", name);
        if (takesPart)
            title = L("%@ · %@", name, plainTitle(restAppearanceName(display)));
        // Copied out of the loop variable, because the command runs long after this loop has ended
        // and the list may be gone by then.
        const QString identifier = display.identifier;
        QAction *action = addRestMenuCommand(menu, title, [identifier](Nimbrella &n) { n.selectRestScopeDisplay(identifier); });
        action->setData(identifier);
        action->setCheckable(true);
        // The tick changes meaning with the header: while a work display is being chosen it marks
        // that display, otherwise it marks the displays that will rest. The title tells in both
        // cases whether the display rests or stays in use.
        action->setChecked(choosing ? work == identifier : takesPart);
        action->setEnabled(changeable);
    }
    // 7.
    menu->addSeparator();
    // The row that lets every screen rest appears when there is something to undo, which is a kept
    // work display or a stored selection.
    if (!displays.isEmpty() && (keep || defaults.contains(QStringLiteral("selectedDisplayIdentifiers"))))
        addRestMenuCommand(menu, L("所有屏幕休息"), [](Nimbrella &n) { n.selectAllRestScopeDisplays(); })
            ->setEnabled(canChangeRestScope());
    // 8.
    addRestMenuCommand(menu, L("显示器设置…"), [](Nimbrella &n) { n.showDisplayStyleAssignments(); })
        ->setEnabled(canOpenSettings());
}

// Works out the wanted rows as a list of names first, then compares it with what an open menu
// shows. Equal lists lead to an update in place, anything else to a rebuild. The sound panel's
// item is carried through both ways, and the parent item is hidden if no row remains.
void Nimbrella::refreshShortRestMenu(QAction *item)
{
    // 1.
    QMenu *menu = item ? item->menu() : nullptr;
    if (!menu)
        return;
    // 2.
    QString title = L("小憩");
    const bool verifies = timedRest && mode != NimboMode::preview && defaults.boolValue(QStringLiteral("verifyRestore"));
    const bool canEnd = !restoreAuthenticationPending() && !restoreButtonTransition;
    if (timedRest) {
        const double left = double(m_platform.clock().now().msecsTo(timedRest->deadline)) / 1000.0;
        // Rounded up and kept at one or more, so the title never says zero while the rest is not
        // marked complete. With 61 seconds left it says 2 minutes, with 20 seconds 1, and 5
        // seconds past the deadline still 1.
        const int minutes = std::max(1, int(std::ceil(left / 60.0)));
        title = timedRest->isComplete ? L("小憩已结束") : L("小憩剩余约 %@ 分钟", QLocale().toString(minutes));
    }
    const bool soundRows = canControlAmbientSound() || allowsRestSoundSelection();
    // Each row by its name, a separator by none.
    QStringList rows;
    // These names and their order must match the rows built further down, object names included,
    // or an open menu would be rebuilt on every refresh. A running rest with verification and
    // sound gives countdown, verification, end, separator, sound, separator, keyboard.
    if (timedRest) {
        rows << QStringLiteral("countdown");
        if (verifies)
            rows << QStringLiteral("verification");
        rows << QStringLiteral("end");
    }
    if (soundRows) {
        if (!rows.isEmpty())
            rows << QString();
        rows << QStringLiteral("sound") << QString() << QStringLiteral("keyboard");
    }
    item->setText(title);
    QWidgetAction *soundItem = m_restSoundItem;
    // A tray host that draws the menu from its exported copy shows only
    // rows of text: the panel's short-rest rows (lengths and Start, the
    // sounds) stand for it there, and its item opens the panel itself.
    const auto refreshExportedRows = [this](QWidgetAction *panelItem) {
        if (!panelItem)
            return;
        auto *rows = qobject_cast<QMenu *>(panelItem->property(ExportedStatusMenu::kRowsProperty).value<QObject *>());
        if (!rows) {
            rows = new QMenu;
            // A QMenu can have only a widget as its parent, and the panel's item is not one, so
            // the copy's lifetime is tied to the item through this connection. The copy is then
            // found again by its property and refilled, not made anew.
            connect(panelItem, &QObject::destroyed, rows, &QObject::deleteLater);
            panelItem->setProperty(ExportedStatusMenu::kRowsProperty, QVariant::fromValue<QObject *>(rows));
            panelItem->setProperty(ExportedStatusMenu::kOpenerTitleProperty, L("小憩与环境音…"));
        }
        rows->clear();
        // The short-rest half is exported; where ambient sound may be controlled, its last row
        // leads on to the ambient half as a menu of its own.
        addShortRestSoundItems(rows, false);
        if (!rows->isEmpty())
            rows->addSeparator();
    };
    // Open with the rows it shows, the menu changes in place: the panel's item
    // taken out and put back while the menu shows is drawn no more on a
    // Wayland menu surface.
    if (menu->isVisible()) {
        QStringList shown;
        for (const QAction *action : menu->actions())
            shown << (action->isSeparator() ? QString() : action->objectName());
        if (shown == rows) {
            // With the same rows, just the remaining time and the right to end the rest can
            // differ; the verification row has a fixed text. The sound panel takes its new state
            // separately below, if it has been made yet.
            for (QAction *action : menu->actions()) {
                if (action->objectName() == QLatin1String("countdown"))
                    action->setText(title);
                else if (action->objectName() == QLatin1String("end"))
                    action->setEnabled(canEnd);
            }
            if (m_restSoundPanel)
                m_restSoundPanel->update(restSoundMenuState());
            refreshExportedRows(soundItem);
            return;
        }
    }
    // The sound panel's item outlives the rebuild: a refresh that one of its
    // own controls brings about must not delete the panel under that control.
    if (soundItem)
        menu->removeAction(soundItem);
    menu->clear();
    if (timedRest) {
        QAction *countdown = menu->addAction(title);
        countdown->setEnabled(false);
        countdown->setObjectName(QStringLiteral("countdown"));
        if (verifies) {
            QAction *verification = menu->addAction(L("恢复显示时验证"));
            verification->setEnabled(false);
            verification->setObjectName(QStringLiteral("verification"));
        }
        QAction *end = addRestMenuCommand(menu, L("结束休息"), [](Nimbrella &n) { n.restore(); });
        end->setEnabled(canEnd);
        end->setObjectName(QStringLiteral("end"));
    }
    // 4. The sound panel as the view of an item, then the keyboard menu.
    if (soundRows) {
        if (!menu->isEmpty())
            menu->addSeparator();
        // A panel that exists gets the new state here. An item whose panel has not been made needs
        // nothing, because the panel takes the state of the moment when it is created.
        if (soundItem && m_restSoundPanel) {
            m_restSoundPanel->update(restSoundMenuState());
        } else if (!soundItem) {
            // The panel itself is made as the submenu first opens: its
            // widgets and the text they measure would otherwise load the
            // font machinery at start-up, for a menu that may never open.
            soundItem = new QWidgetAction(menu);
            soundItem->setText(L("环境音"));
            soundItem->setObjectName(QStringLiteral("sound"));
            AccessibleMenuItem::exposeView(soundItem);
            m_restSoundItem = soundItem;
            QPointer<Nimbrella> self(this);
            // The item is the context of this connection, so the connection ends with it and a
            // later item does not inherit an old handler. Later openings cost little, since
            // restSoundMenuView returns the panel it already has.
            connect(menu, &QMenu::aboutToShow, soundItem, [self] {
                if (self)
                    self->restSoundMenuView();
            });
        }
        refreshExportedRows(soundItem);
        menu->addAction(soundItem);
        menu->addSeparator();
        addRestMenuCommand(menu, L("键盘操作…"), [](Nimbrella &n) {
            bool ambient = n.defaults.boolValue(kPrefersAmbientTab);
            if (n.m_restSoundPanel)
                ambient = n.m_restSoundPanel->showsAmbientTab();
            n.showShortRestKeyboardMenu(ambient);
        })->setObjectName(QStringLiteral("keyboard"));
    } else if (soundItem) {
        // The item is out of the menu by now and no longer wanted. Deletion waits for the event
        // loop because this refresh can itself be running under one of the panel's controls.
        soundItem->deleteLater();
    }
    // 5.
    item->setVisible(!menu->isEmpty());
}

// Takes the size of the menu about to open and returns its top-left corner. The pointer's place is
// the fallback when there is no tray icon or its geometry is not valid.
QPoint Nimbrella::statusMenuPopupPoint(const QSize &size) const
{
    // Beneath the tray icon where the tray host tells its place, kept on its screen.
    QPoint at = QCursor::pos();
    if (m_statusItem && m_statusItem->statusItem()) {
        const QRect icon = m_statusItem->statusItem()->geometry();
        if (icon.isValid())
            at = icon.bottomLeft();
    }
    if (const QScreen *screen = QGuiApplication::screenAt(at)) {
        const QRect visible = screen->availableGeometry();
        // The inner maximum keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow. On a screen from 0 to 1919, a 300 wide menu asked for at 1900
        // opens at 1619. One 2000 wide would give an upper bound of -81, which becomes 0, so its
        // left edge stays visible.
        at.setX(std::clamp(at.x(), visible.left(), std::max(visible.left(), visible.right() - size.width())));
        at.setY(std::clamp(at.y(), visible.top(), std::max(visible.top(), visible.bottom() - size.height())));
    }
    return at;
}

// The rest sound can be chosen before a rest and while one runs, but not once the rest is complete
// and waits to be ended.
bool Nimbrella::allowsRestSoundSelection() const
{
    return restCouldStartNow() || (timedRest && !timedRest->isComplete);
}

void Nimbrella::startShortRestFromMenu()
{
    // Read before the menu closes and carried by value, so the rest starts with the length that
    // was preferred at the click. The start itself waits for the next turn of the event loop, when
    // the closing of the menu has been dealt with.
    const NimboRestDuration duration = preferredShortRestDuration();
    if (m_statusMenu && m_statusMenu->menu())
        m_statusMenu->menu()->close();
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self, duration] {
        if (self)
            self->startShortRestWithPreferredSound(duration);
    });
}

void Nimbrella::showShortRestKeyboardMenu(bool ambient)
{
    // After the status menu has closed.
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self, ambient] {
        if (!self)
            return;
        // The permissions are read as the menu is built, not as it was requested. If neither half
        // is allowed by then, the menu comes back empty and is deleted here, as it has not yet
        // been set to delete itself.
        QMenu *menu = self->makeShortRestKeyboardMenu(ambient);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        self->m_shortRestKeyboardMenu = menu;
        // Opened as the status menu is: a plain window of its own would be
        // tiled beside the user's windows on a tiling compositor.
        self->m_platform.displays().popUpMenu(menu, self->statusMenuPopupPoint(menu->sizeHint()));
        // It is the menu for the keys: it opens on its first item.
        MenuKeyboardFocus::chooseItemWhenShown(menu);
    });
}

// The menu has no parent, so whoever calls this owns it and must delete it or have it delete
// itself on closing.
QMenu *Nimbrella::makeShortRestKeyboardMenu(bool ambient)
{
    auto *menu = new QMenu(ambient ? L("环境音") : L("小憩"));
    addShortRestSoundItems(menu, ambient);
    return menu;
}

// Fills the keyboard menu as well as the exported rows, and so appends to whatever the given menu
// holds. A half that is not allowed adds no rows of its own, though the switch to ambient sound
// can still follow. Ticks show the choices as they stand at the time of building.
void Nimbrella::addShortRestSoundItems(QMenu *menu, bool ambient)
{
    const qsizetype itemsBefore = menu->actions().size();
    const bool allowsAmbient = canControlAmbientSound();
    const bool allowsRest = allowsRestSoundSelection();
    NimboRestSoundPlayer &player = restSounds();
    // One player serves rest sounds and ambient ones, so an active sound counts as ambient only
    // when the source says so.
    const bool ambientPlays = player.source() == NimboRestSoundPlayer::Source::ambient && player.activeSound();
    auto checked = [](QAction *action, bool on) {
        action->setCheckable(true);
        action->setChecked(on);
        return action;
    };
    if (ambient && allowsAmbient) {
        // 1.
        if (ambientPlays)
            addRestMenuCommand(menu, L("停止环境音"), [](Nimbrella &n) {
                if (n.canControlAmbientSound())
                    n.changeAmbientSound(std::nullopt, std::nullopt, std::nullopt);
            });
        // 2.
        const QString preferred = preferredAmbientSound();
        for (const QString &selection : NimboRestSounds::ambientSelections()) {
            const auto sound = NimboRestSounds::fromRawValue(selection);
            const QString title = sound ? L("播放%@", NimboRestSounds::title(*sound)) : L("随机播放");
            checked(addRestMenuCommand(menu, title,
                                       [selection](Nimbrella &n) {
                                           // changeAmbientSound returns nothing on success and a
                                           // value when it could not play. The lines after this
                                           // test therefore run on a refusal alone, and saving the
                                           // choice there is what keeps it despite the failure.
                                           if (!n.canControlAmbientSound()
                                               || !n.changeAmbientSound(selection, std::nullopt, std::nullopt))
                                               return;
                                           // Without a sound server nothing plays: the choice stays for
                                           // later, and the person hears why once rather than nothing.
                                           n.defaults.setValue(QStringLiteral("ambientSound"), selection);
                                           n.restSounds().beep();
                                           const QPoint pointer = n.pointerLocation ? n.pointerLocation() : QCursor::pos();
                                           tellAmbientSoundCannotPlay(n.coverForPrompt(pointer));
                                       }),
                    selection == preferred);
        }
        // 3.
        menu->addSeparator();
        menu->addAction(L("环境音音量"))->setEnabled(false);
        for (int level : NimboRestSounds::ambientVolumeLevels)
            checked(addRestMenuCommand(menu, localizedPercent(level),
                                       [level](Nimbrella &n) { n.selectAmbientVolume(level); }),
                    level == ambientVolume());
        // 4.
        menu->addSeparator();
        menu->addAction(L("播放时长"))->setEnabled(false);
        // A length of zero stands for playing without an end, hence its separate title.
        for (int minutes : NimboRestSounds::ambientDurations)
            checked(addRestMenuCommand(menu, minutes ? L("%@ 分钟", QLocale().toString(minutes)) : L("持续"),
                                       [minutes](Nimbrella &n) { n.selectAmbientDuration(minutes); }),
                    minutes == ambientDuration());
    } else if (!ambient && allowsRest) {
        // 1.
        if (restCouldStartNow()) {
            // Without a display to rest on, the lengths are still listed but disabled.
            const bool canStart = !targetDisplays().isEmpty();
            for (NimboRestDuration duration : NimboRestDurations::allCases) {
                const int minutes = NimboRestDurations::minutes(duration);
                QAction *action = checked(
                    addRestMenuCommand(menu, L("开始 %@ 小憩", L("%@ 分钟", QLocale().toString(minutes))),
                                       [minutes](Nimbrella &n) {
                                           if (!n.restCouldStartNow())
                                               return;
                                           // Stored before the start, because
                                           // startShortRestFromMenu takes the length from this
                                           // preference and not as an argument.
                                           n.defaults.setValue(QStringLiteral("preferredShortRestDuration"), qint64(minutes));
                                           n.startShortRestFromMenu();
                                       }),
                    duration == preferredShortRestDuration());
                action->setEnabled(canStart);
            }
            menu->addSeparator();
        }
        // 2.
        const QString preferred = preferredShortRestSound();
        for (const QString &selection : NimboRestSounds::selections()) {
            const auto sound = NimboRestSounds::fromRawValue(selection);
            QString title = sound ? NimboRestSounds::title(*sound) : L("静音");
            if (selection == QLatin1String("random"))
                title = L("小憩音景随机");
            checked(addRestMenuCommand(menu, title, [selection](Nimbrella &n) { n.selectRestSound(selection); }),
                    selection == preferred);
        }
        // 3.
        const bool canPreview = restCouldStartNow() && !ambientPlays;
        // While a preview plays, the row stays so that it can be stopped, whatever else has
        // changed. Starting one needs a rest that could begin now, no ambient sound playing and a
        // choice other than mute.
        if (isPreviewingRestSound() || (canPreview && preferred != QLatin1String("mute"))) {
            addRestMenuCommand(menu, isPreviewingRestSound() ? L("暂停") : L("试听"), [](Nimbrella &n) {
                // The beep is as silent as the preview without a sound
                // server: the words say why it did not play.
                if (const std::optional<QString> refusal = n.toggleRestSoundPreview()) {
                    n.restSounds().beep();
                    const QPoint pointer = n.pointerLocation ? n.pointerLocation() : QCursor::pos();
                    tellSoundCannotPlay(*refusal, n.coverForPrompt(pointer));
                }
            });
        }
    }
    // The other tab.
    if (allowsAmbient) {
        // Counted from the rows present on entry, so a menu that already held rows gets no
        // separator when this call added none.
        if (menu->actions().size() > itemsBefore)
            menu->addSeparator();
        addRestMenuCommand(menu, ambient ? L("小憩") : L("环境音"), [ambient](Nimbrella &n) {
            const bool other = !ambient;
            // The condition tested is that of the half being switched to, not of the one shown.
            // The stored tab changes only if that half is still open to the person.
            if (other ? !n.canControlAmbientSound() : !n.allowsRestSoundSelection())
                return;
            n.defaults.setValue(kPrefersAmbientTab, other);
            n.showShortRestKeyboardMenu(other);
        });
    }
}

// ---- The sound panel ---------------------------------------------------------------------------

NimboRestSoundMenuView::State Nimbrella::restSoundMenuState()
{
    // The state is gathered as a whole for each update, so the panel needs no rules of its own
    // about when a control applies. Rest choices are open before or during a rest, while the
    // length and the start need a rest that could begin now; starting also needs a target display.
    NimboRestSoundMenuView::State state;
    const bool couldStart = restCouldStartNow();
    const bool restRuns = timedRest && !timedRest->isComplete;
    const NimboRestSoundPlayer &player = restSounds();
    const bool ambientPlays = player.source() == NimboRestSoundPlayer::Source::ambient && player.activeSound();
    state.allowsAmbient = canControlAmbientSound();
    state.allowsRestSelection = couldStart || restRuns;
    state.canPreview = couldStart && !ambientPlays;
    state.isPreviewing = isPreviewingRestSound();
    state.restIsActive = restRuns;
    state.canChooseRestDuration = couldStart;
    state.canStartRest = couldStart && !targetDisplays().isEmpty();
    state.restDuration = preferredShortRestDuration();
    if (ambientPlays)
        state.ambient = player.activeSound();
    state.playingSelection = playingAmbientSelection;
    state.preferredAmbient = preferredAmbientSound();
    state.preferredRest = preferredShortRestSound();
    state.volume = ambientVolume();
    state.duration = ambientDuration();
    state.ambientEndsAt = player.ambientEndsAt();
    return state;
}

// Makes the panel once and returns it from then on; the result is null when there is no item to
// hold it. The item's default widget must be set before the item is put back into its menus.
NimboRestSoundMenuView *Nimbrella::restSoundMenuView()
{
    QWidgetAction *item = m_restSoundItem;
    if (m_restSoundPanel || !item)
        return m_restSoundPanel;
    item->setDefaultWidget(makeRestSoundPanel());
    // A menu asks an item for its view as the item is added: added again
    // where it was, it shows the panel.
    for (QObject *holder : item->associatedObjects()) {
        auto *menu = qobject_cast<QMenu *>(holder);
        if (!menu)
            continue;
        const QList<QAction *> actions = menu->actions();
        const qsizetype at = actions.indexOf(item);
        // A null successor makes insertAction append, which is right for an item that was last.
        // Otherwise the item returns in front of the action it preceded.
        QAction *next = at + 1 < actions.size() ? actions.at(at + 1) : nullptr;
        menu->removeAction(item);
        menu->insertAction(next, item);
    }
    return m_restSoundPanel;
}

NimboRestSoundMenuView *Nimbrella::makeRestSoundPanel()
{
    QPointer<Nimbrella> self(this);
    // The panel does not exist yet while the callbacks are written, so it is looked up at each
    // call and not captured.
    auto panelUpdate = [self] {
        if (self && self->m_restSoundPanel)
            self->m_restSoundPanel->update(self->restSoundMenuState());
    };
    NimboRestSoundMenuView::Callbacks callbacks;
    callbacks.onAmbientSelection = [self, panelUpdate](const QString &selection) {
        if (!self || !self->canControlAmbientSound() || !NimboRestSounds::ambientSelections().contains(selection))
            return;
        self->defaults.setValue(QStringLiteral("ambientSound"), selection);
        panelUpdate();
    };
    callbacks.onRestSelection = [self](const QString &selection) {
        if (self)
            self->selectRestSound(selection);
    };
    callbacks.onPlayback = [self](const std::optional<QString> &selection) {
        if (!self || !self->canControlAmbientSound())
            return false;
        // The panel expects success as true, whereas changeAmbientSound reports failure by
        // returning a value, so the result is turned round. The preview callback below does the
        // same with its refusal text.
        return !self->changeAmbientSound(selection, std::nullopt, std::nullopt).has_value();
    };
    callbacks.onPreview = [self] { return self && !self->toggleRestSoundPreview(); };
    callbacks.onVolume = [self](int level) {
        if (self)
            self->selectAmbientVolume(level);
    };
    callbacks.onDuration = [self](int minutes) {
        if (self)
            self->selectAmbientDuration(minutes);
    };
    // The length is saved without starting a rest; the update that follows shows the panel the
    // stored value. The start callback later reads the same preference.
    callbacks.onRestDuration = [self, panelUpdate](NimboRestDuration duration) {
        if (!self || !self->restCouldStartNow())
            return;
        self->defaults.setValue(QStringLiteral("preferredShortRestDuration"),
                                qint64(NimboRestDurations::minutes(duration)));
        panelUpdate();
    };
    callbacks.onStartRest = [self] {
        if (self)
            self->startShortRestFromMenu();
    };
    callbacks.onPurposeChange = [self](bool ambient) {
        if (self)
            self->defaults.setValue(kPrefersAmbientTab, ambient);
    };
    auto *panel = new NimboRestSoundMenuView(restSoundMenuState(), defaults.boolValue(kPrefersAmbientTab), std::move(callbacks));
    m_restSoundPanel = panel;
    return panel;
}
