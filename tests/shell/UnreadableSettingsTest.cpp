#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Values that could not be read go to "<key>.unreadable" and up to four
// numbered companions; a kept copy is never replaced, and every value, kept
// or not, gets a log line that names the key and where it went.
TEST(UnreadableSettings, KeptCopiesAreNeverReplacedAndEachValueIsLogged)
{
    auto defaults = TestSupport::freshDefaults();
    const QString key = QStringLiteral("nimboSomeDocument");
    QStringList reported;
    UnreadableSettings::setReporter([&](const QString &k) { reported << k; });
    const QString copies[] = {QStringLiteral("nimboSomeDocument.unreadable"), QStringLiteral("nimboSomeDocument.unreadable-2"),
                             QStringLiteral("nimboSomeDocument.unreadable-3"), QStringLiteral("nimboSomeDocument.unreadable-4"),
                             QStringLiteral("nimboSomeDocument.unreadable-5")};
    for (int i = 0; i < 5; ++i) {
        TestSupport::ExpectWarning logged(QStringLiteral("^Settings value \"nimboSomeDocument\" could not be read; kept aside as \"%1\"$")
                                              .arg(QRegularExpression::escape(copies[i])));
        UnreadableSettings::keepAside(*defaults, key, QStringLiteral("copy %1").arg(i + 1));
        EXPECT_EQ(logged.matches(), 1) << i;
    }
    {
        TestSupport::ExpectWarning logged(QStringLiteral("\"nimboSomeDocument\" could not be read and is not kept aside \\(5 copies"));
        UnreadableSettings::keepAside(*defaults, key, QStringLiteral("sixth"));
        EXPECT_EQ(logged.matches(), 1);
    }
    // A value kept already is neither kept nor logged again.
    UnreadableSettings::keepAside(*defaults, key, QStringLiteral("copy 2"));
    UnreadableSettings::setReporter({});

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(defaults->stringValue(copies[i]), QStringLiteral("copy %1").arg(i + 1)) << i;
    EXPECT_FALSE(defaults->containsPersistent(QStringLiteral("nimboSomeDocument.unreadable-6")));
    EXPECT_EQ(reported.size(), 6);
}
