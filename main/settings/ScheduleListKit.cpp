/*
 * Supplies the widgets and the history sheet that the schedule panes have in common. The history
 * sheet reports 0 for closing and 1 for clearing; a 1 leads to a confirmation question and, from
 * there, to the caller's clear function. Each of these steps waits for a fresh turn of the event
 * loop, and the host window is checked again each time because it may have gone or gained another
 * sheet.
 */
#include "main/settings/ScheduleListKit.h"

#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/WindowCloseKeys.h"
#include "platform/Clock.h"

#include <QBoxLayout>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The tallest a history sheet grows to show its records; past it they scroll.
constexpr int kTallestHistory = 420;
} // namespace

namespace ScheduleListKit {

SettingsCard *card(const QList<QWidget *> &views, const SettingsPalette::Adaptive &surface)
{
    auto *card = new SettingsCard;
    card->setSurfaceColor(surface);
    card->stack()->setSpacing(8);
    card->stack()->setContentsMargins(14, 12, 14, 12);
    card->setCornerRadius(9);
    for (QWidget *view : views)
        card->stack()->addWidget(view);
    return card;
}

// The menu must not be null, and the returned button becomes its owner.
QToolButton *actionsButton(QMenu *menu, const QString &accessibleName)
{
    auto *actions = new QToolButton;
    actions->setObjectName(QStringLiteral("ruleActions"));
    actions->setIcon(SettingsSymbols::icon(QStringLiteral("ellipsis")));
    // Falls back to a text ellipsis, as the button would otherwise be blank.
    if (actions->icon().isNull())
        actions->setText(QStringLiteral("…"));
    actions->setAutoRaise(true);
    actions->setPopupMode(QToolButton::InstantPopup);
    actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    actions->setAccessibleName(accessibleName);
    // setMenu does not take ownership, so the parent is set to let the menu die with the button.
    // The flags are passed along because a plain setParent would clear them and turn the popup
    // into an embedded child.
    menu->setParent(actions, menu->windowFlags());
    actions->setMenu(menu);
    return actions;
}

void clearRows(QBoxLayout *rows)
{
    // takeAt hands over the item and returns null once the layout is empty. Deleting an item does
    // not delete its widget, which is why the two are disposed of separately.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detaches the row now, although its deletion waits for the event loop, so the old row
            // is no longer among the container's children during the rebuild.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QDialog *presentHistory(QWidget *window, Clock &clock, NimboHistoryList::Content content, int height,
                        std::function<void()> clear, std::function<void()> ended, const QString &windowTitle)
{
    if (!window || SettingsSheet::attachedSheet(window))
        return nullptr;
    auto *panel = new QDialog;
    // Reads the title while content still holds it; it is moved into the list further down.
    panel->setWindowTitle(windowTitle.isEmpty() ? content.title : windowTitle);
    WindowCloseKeys::install(panel);
    panel->setPalette(window->palette());
    panel->resize(468, height);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> sheet(panel);
    // Both callbacks replace whatever the caller put there and must be set before content is
    // moved. The guarded pointer makes them do nothing once the panel is gone.
    content.onClose = [sheet] { if (sheet) SettingsSheet::end(sheet, 0); };
    content.onClear = [sheet] { if (sheet) SettingsSheet::end(sheet, 1); };
    auto *list = new NimboHistoryList(std::move(content), clock.now(), panel);
    layout->addWidget(list);
    // Reasons wrap over several lines: the sheet grows to show its records
    // whole, up to what scrolls anyway.
    if (auto *scroll = list->findChild<QScrollArea *>(); scroll && scroll->widget()) {
        // The height of all that surrounds the scroll area.
        const int chrome = panel->sizeHint().height() - scroll->sizeHint().height();
        // Measured as if the scroll bar were showing, since the narrower width wraps more lines.
        // The result is negative when the content's height does not depend on its width, and the
        // size then stays as it is.
        const int rows = scroll->widget()->heightForWidth(panel->width() - scroll->verticalScrollBar()->sizeHint().width());
        // With height 300 and 100 around the list, rows of 250 give 350, while rows of 500 stop at
        // 420. A requested height of 450 is kept, as the sheet never gets smaller than asked.
        if (rows > 0)
            panel->resize(panel->width(), std::max(height, std::min(chrome + rows, std::max(height, kTallestHistory))));
    }
    QPointer<QWidget> host(window);
    // Kept as a plain pointer, so the clock has to outlive the sheet and the question after it.
    Clock *time = &clock;
    SettingsSheet::begin(window, panel, [host, time, clear = std::move(clear), ended = std::move(ended)](int response) {
        // Runs before the response is looked at, so on a clearing it comes ahead of the question.
        if (ended)
            ended();
        if (response != 1 || !host)
            return;
        // Asked once the history sheet has gone.
        QTimer::singleShot(0, host, [host, time, clear] {
            // Another sheet may have opened in the meantime; the request is then dropped and
            // nothing is cleared.
            if (!host || SettingsSheet::attachedSheet(host))
                return;
            SettingsActionConfirmation::present(host, *time, L("清除记录？"), L("已保存的执行记录将被删除。"), L("清除"), true, 0,
                                                nullptr, [host, clear] {
                                                    if (host && clear)
                                                        QTimer::singleShot(0, host, clear);
                                                });
        });
    });
    return panel;
}

} // namespace ScheduleListKit
