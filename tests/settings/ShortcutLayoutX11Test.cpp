// Shortcut keys named and recorded by the keyboard layout in use, on a real X
// server whose layout is switched with setxkbmap. Run by
// tests/support/run-on-xvfb.sh; skipped without X11 or setxkbmap.
#include "main/settings/ShortcutKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

bool setLayout(const QString &layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
}

} // namespace

TEST(ShortcutLayoutOnX11, KeysAreNamedAndRecordedAsTheLayoutInUseHasThem)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        GTEST_SKIP() << "needs setxkbmap (x11-xkb-utils)";
    struct Case
    {
        const char *layout;
        quint32 code;        // the stored place: 41 right of L, 18 the digit 1, 12 the Q place, 0 the A place
        quint32 scanCode;    // the X key code there
        const char *typed;   // what the layout types there
        const char *name;    // how the shortcut is named
    };
    const Case cases[] = {
        {"us", 41, 47, ";", ";"},
        {"de", 41, 47, "\xC3\xB6", "\xC3\x96"},   // ö, named Ö
        {"de", 16, 29, "z", "Z"},                  // the Y place types z
        {"fr", 18, 10, "&", "&"},                  // the digit row without Shift
        {"fr", 12, 24, "a", "A"},
        {"fr", 19, 11, "\xC3\xA9", "\xC3\x89"},   // é, named É
        {"ru", 0, 38, "\xD1\x84", "\xD0\xA4"},    // ф, named Ф
        {"us", 83, 87, "1", "1"},                  // keypad 1, whatever Num Lock is
        {"us", 67, 63, "*", "*"},                  // keypad *
        {"de", 65, 91, ",", ","},                  // the keypad's decimal key types a comma
        {"de", 10, 94, "<", "<"},                  // the ISO key beside the left Shift
        {"jp", 93, 132, "\\", "\\"},               // the JIS yen key
        {"jp", 94, 97, "\\", "\\"},                // the JIS underscore key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " code " << c.code);
        ASSERT_TRUE(setLayout(QString::fromLatin1(c.layout)));
        const std::optional<QString> typed = shortcutLayoutCharacters(c.code);
        EXPECT_EQ(typed.value_or(QStringLiteral("(none)")), QString::fromUtf8(c.typed));
        EXPECT_EQ(shortcutKeyLabel(c.code, typed).value_or(QStringLiteral("(none)")), QString::fromUtf8(c.name));
        // A press of that key, as the recording sees it: Ctrl with the key.
        const QKeyEvent press(QEvent::KeyPress, 0, Qt::ControlModifier, c.scanCode, 0, 0, QString::fromUtf8(c.typed));
        EXPECT_EQ(shortcutKeyCode(press), std::optional<quint32>(c.code));
        EXPECT_TRUE(shortcutDescription(c.code, 0x1000).endsWith(QString::fromUtf8(c.name)))
            << shortcutDescription(c.code, 0x1000).toStdString();
    }
    setLayout(QStringLiteral("us"));
}
