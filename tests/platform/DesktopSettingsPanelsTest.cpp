// Which settings program a button opens: the running desktop's own, only
// when it is installed; none (so no button) elsewhere.
#include "platform/DesktopSettingsPanels.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using DesktopSettingsPanels::Panel;

class DesktopSettingsPanelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bin = TestSupport::scratchDirectory();
        for (const char *name : {"gnome-control-center", "systemsettings"}) {
            QFile program(bin + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            // A search of PATH counts only executable files, so the execute bit is what makes a
            // program installed here.
            program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", path); }

    QString bin;
    QByteArray path;
};

} // namespace

TEST_F(DesktopSettingsPanelsTest, TheRunningDesktopsOwnProgramWhenInstalled)
{
    struct Case {
        const char *desktop;
        Panel panel;
        QStringList command;
    };
    const QString gnome = bin + QStringLiteral("/gnome-control-center"), kde = bin + QStringLiteral("/systemsettings");
    // The first row has the form of XDG_CURRENT_DESKTOP, names joined by colons; one of them being
    // GNOME is enough.
    const QList<Case> cases{
        {"ubuntu:GNOME", Panel::display, {gnome, QStringLiteral("display")}},
        {"GNOME", Panel::notifications, {gnome, QStringLiteral("notifications")}},
        {"KDE", Panel::display, {kde, QStringLiteral("kcm_kscreen")}},
        {"KDE", Panel::lockScreen, {kde, QStringLiteral("kcm_screenlocker")}},
        {"XFCE", Panel::display, {}},  // not installed here
        {"sway", Panel::display, {}},  // no settings program known
        {"", Panel::notifications, {}}, // no desktop named: not GNOME's by guess
    };
    for (const Case &c : cases) {
        const auto command = DesktopSettingsPanels::command(c.panel, QString::fromLatin1(c.desktop));
        // No command is turned into an empty list, which is what the rows ending in {} expect.
        EXPECT_EQ(command.value_or(QStringList()), c.command) << c.desktop << " " << int(c.panel);
    }
}
