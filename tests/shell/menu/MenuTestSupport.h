#pragma once

#include "main/shell/menu/NimboStatusMenu.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QMenu;

namespace MenuTestSupport {

// An indented outline of a menu: one line per item with its title, represented
// object [..], shortcut {..}, symbol <..>, and flags.
QString outline(const QMenu *menu, int depth = 0);

// Every command bound; each call appends "name" or "name:value" to `calls`.
NimboStatusMenuCommands recordingCommands(QStringList &calls);

} // namespace MenuTestSupport

// Texts come out as their Chinese keys: the string tables are pointed at an
// empty folder for the length of each test.
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QString m_previousResources;
};
