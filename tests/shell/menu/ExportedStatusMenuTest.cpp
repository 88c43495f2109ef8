#include "main/shell/menu/ExportedStatusMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

QStringList texts(const QMenu *menu)
{
    QStringList shown;
    for (const QAction *action : menu->actions())
        shown << (action->isSeparator() ? QStringLiteral("—") : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return shown;
}

QAction *titled(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

void later() { QCoreApplication::processEvents(); }

} // namespace

// A host that draws menus from text: each row of the program's menu as it
// can show it, following what changes in the menu and its submenus.
TEST(ExportedStatusMenu, CopiesTheMenuRowByRowAndFollowsItsChanges)
{
    QMenu top;
    QAction *settings = top.addAction(QStringLiteral("Settings…"));
    top.addSeparator();
    QMenu modes(QStringLiteral("Switch Mode"));
    QAction *meeting = modes.addAction(QStringLiteral("Meeting Mode"));
    // A note shown as a view, and a view that takes input.
    auto *note = new QWidgetAction(&modes);
    note->setDefaultWidget(new QLabel(QStringLiteral("Pauses reminders")));
    note->setEnabled(false);
    modes.addAction(note);
    auto *panel = new QWidgetAction(&modes);
    panel->setText(QStringLiteral("Ambient Sound"));
    panel->setDefaultWidget(new QWidget);
    modes.addAction(panel);
    auto *blank = new QWidgetAction(&modes);
    blank->setDefaultWidget(new QWidget);
    blank->setEnabled(false);
    modes.addAction(blank);
    top.addMenu(&modes);

    QList<QMenu *> opened;
    ExportedStatusMenu exported(&top, [&](QMenu *menu) { opened << menu; });
    QMenu *copy = exported.menu();
    ASSERT_TRUE(copy);
    EXPECT_EQ(texts(copy), (QStringList{QStringLiteral("Settings…"), QStringLiteral("—"), QStringLiteral("Switch Mode")}));
    // The very item: choosing it there runs the program's command.
    EXPECT_EQ(copy->actions().constFirst(), settings);
    QMenu *modesCopy = titled(copy, QStringLiteral("Switch Mode"))->menu();
    ASSERT_TRUE(modesCopy);
    EXPECT_EQ(modesCopy, exported.copyOf(&modes));
    EXPECT_EQ(texts(modesCopy), (QStringList{QStringLiteral("Meeting Mode"), QStringLiteral("Pauses reminders (off)"),
                                             QStringLiteral("Ambient Sound")}));
    EXPECT_EQ(modesCopy->actions().constFirst(), meeting);

    // The input view is shown by the program itself, from the menu holding it.
    titled(modesCopy, QStringLiteral("Ambient Sound"))->trigger();
    EXPECT_EQ(opened, QList<QMenu *>{&modes});

    // Items added, changed and taken away, as refreshes do.
    QAction *black = modes.addAction(QStringLiteral("Black Screen Mode"));
    meeting->setEnabled(false);
    delete note;
    later();
    EXPECT_EQ(texts(modesCopy), (QStringList{QStringLiteral("Meeting Mode (off)"), QStringLiteral("Ambient Sound"),
                                             QStringLiteral("Black Screen Mode")}));
    modes.removeAction(black);
    later();
    EXPECT_EQ(texts(modesCopy).size(), 2);

    // A submenu hung on a plain item later, and taken off again.
    QMenu displays(QStringLiteral("Choose"));
    displays.addAction(QStringLiteral("Display 2"));
    settings->setMenu(&displays);
    later();
    QAction *standIn = copy->actions().constFirst();
    ASSERT_NE(standIn, settings);
    ASSERT_TRUE(standIn->menu());
    EXPECT_EQ(texts(standIn->menu()), QStringList{QStringLiteral("Display 2")});
    settings->setMenu(static_cast<QMenu *>(nullptr));
    later();
    EXPECT_EQ(copy->actions().constFirst(), settings);
}

// The host asks before it shows a menu: the program's own menu refreshes as
// when it opens itself, and the copy shows the refreshed rows at once.
TEST(ExportedStatusMenu, AHostOpeningTheCopyRefreshesTheMenu)
{
    QMenu top;
    QAction *status = top.addAction(QString());
    QObject::connect(&top, &QMenu::aboutToShow, &top, [&] {
        status->setText(QStringLiteral("Resting"));
        if (top.actions().size() == 1)
            top.addAction(QStringLiteral("End Rest"));
    });
    ExportedStatusMenu exported(&top, {});
    emit exported.menu()->aboutToShow();
    EXPECT_EQ(texts(exported.menu()), (QStringList{QStringLiteral("Resting"), QStringLiteral("End Rest")}));
}
