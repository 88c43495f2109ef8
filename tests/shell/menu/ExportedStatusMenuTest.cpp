#include "main/shell/menu/ExportedStatusMenu.h"
#include "support/MenuRowChanges.h"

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
    // Choosing a row there runs the program's command.
    int settingsChosen = 0;
    QObject::connect(settings, &QAction::triggered, &top, [&] { ++settingsChosen; });
    copy->actions().constFirst()->trigger();
    EXPECT_EQ(settingsChosen, 1);
    QMenu *modesCopy = titled(copy, QStringLiteral("Switch Mode"))->menu();
    ASSERT_TRUE(modesCopy);
    EXPECT_EQ(modesCopy, exported.copyOf(&modes));
    EXPECT_EQ(texts(modesCopy), (QStringList{QStringLiteral("Meeting Mode"), QStringLiteral("Pauses reminders (off)"),
                                             QStringLiteral("Ambient Sound")}));
    int meetingChosen = 0;
    QObject::connect(meeting, &QAction::triggered, &top, [&] { ++meetingChosen; });
    modesCopy->actions().constFirst()->trigger();
    EXPECT_EQ(meetingChosen, 1);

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
    QAction *opener = copy->actions().constFirst();
    ASSERT_TRUE(opener->menu());
    EXPECT_EQ(texts(opener->menu()), QStringList{QStringLiteral("Display 2")});
    EXPECT_EQ(texts(copy).size(), 3);
    settings->setMenu(static_cast<QMenu *>(nullptr));
    later();
    EXPECT_FALSE(copy->actions().constFirst()->menu());
    copy->actions().constFirst()->trigger();
    EXPECT_EQ(settingsChosen, 2);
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

namespace {

// The menu built anew from new items, as the program's menus are when they
// refresh: a status line, a submenu of lengths made again, a checked item, a
// view standing as rows of its own plus an item, and Quit.
struct RebuiltMenu
{
    QMenu top;
    QMenu soundRows;
    QString status = QStringLiteral("Next rest in 20 minutes");
    int lengths = 3;
    int quits = 0;

    void build()
    {
        qDeleteAll(top.findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
        top.clear();
        top.addAction(status)->setEnabled(false);
        top.addSeparator();
        auto *shortRest = new QMenu(QStringLiteral("Short Rest"), &top);
        for (int i = 1; i <= lengths; ++i)
            shortRest->addAction(QStringLiteral("%1 minutes").arg(i * 5));
        top.addMenu(shortRest);
        QAction *mute = top.addAction(QStringLiteral("Mute"));
        mute->setCheckable(true);
        mute->setChecked(true);
        soundRows.clear();
        soundRows.addAction(QStringLiteral("Rain"));
        soundRows.addSeparator();
        auto *panel = new QWidgetAction(&top);
        panel->setDefaultWidget(new QWidget);
        panel->setProperty(ExportedStatusMenu::kRowsProperty, QVariant::fromValue<QObject *>(&soundRows));
        panel->setProperty(ExportedStatusMenu::kOpenerTitleProperty, QStringLiteral("Sounds…"));
        top.addAction(panel);
        QObject::connect(top.addAction(QStringLiteral("Quit")), &QAction::triggered, &top, [this] { ++quits; });
    }
};

} // namespace

// The program builds its menus anew each time they open. A host kept the
// copy's rows only while nothing was rebuilt: each refresh took every row
// away and added it again under a new id, a storm of layout changes during
// which GNOME's menu drew only some rows. The same rows now keep their ids,
// and a change reaches the host as that change alone.
TEST(ExportedStatusMenu, ARefreshWithTheSameRowsTellsTheHostNothing)
{
    RebuiltMenu program;
    program.build();
    QObject::connect(&program.top, &QMenu::aboutToShow, &program.top, [&] { program.build(); });
    ExportedStatusMenu exported(&program.top, {});
    QMenu *copy = exported.menu();
    const QStringList shown{QStringLiteral("Next rest in 20 minutes (off)"), QStringLiteral("—"), QStringLiteral("Short Rest"),
                            QStringLiteral("Mute"), QStringLiteral("Rain"), QStringLiteral("—"), QStringLiteral("Sounds…"),
                            QStringLiteral("Quit")};
    ASSERT_EQ(texts(copy), shown);
    const QList<QAction *> rows = MenuRowChanges::everyRow(copy);
    MenuRowChanges host;
    host.watch(copy);

    for (int refresh = 0; refresh < 2; ++refresh) {
        emit copy->aboutToShow();
        later();
    }
    EXPECT_EQ(host.added, 0);
    EXPECT_EQ(host.removed, 0);
    EXPECT_EQ(host.changed, 0);
    EXPECT_EQ(MenuRowChanges::everyRow(copy), rows);
    QMenu *lengths = titled(copy, QStringLiteral("Short Rest"))->menu();
    ASSERT_TRUE(lengths);
    EXPECT_EQ(texts(lengths).size(), 3);
    EXPECT_TRUE(titled(copy, QStringLiteral("Mute"))->isChecked());
    // The rows stand for the items built last.
    titled(copy, QStringLiteral("Quit"))->trigger();
    EXPECT_EQ(program.quits, 1);

    // A new title and a new length: one row changed, one added.
    program.status = QStringLiteral("Next rest in 19 minutes");
    program.lengths = 4;
    emit copy->aboutToShow();
    later();
    EXPECT_EQ(host.changed, 1);
    EXPECT_EQ(host.added, 1);
    EXPECT_EQ(host.removed, 0);
    EXPECT_EQ(texts(copy).constFirst(), QStringLiteral("Next rest in 19 minutes (off)"));
    EXPECT_EQ(titled(copy, QStringLiteral("Short Rest"))->menu(), lengths);
    EXPECT_EQ(texts(lengths).constLast(), QStringLiteral("20 minutes"));
}
