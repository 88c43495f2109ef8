/*
 * Draws the random code of a connection test and compares a client's candidate with it; expiry and
 * single use are left to the code that holds the test.
 */
#include "main/automation/NimboAutomationConnectionTest.h"

#include "platform/Cryptography.h"

#include <cstdint>

std::optional<QString> NimboAutomationConnectionTest::makeCode()
{
    constexpr uint32_t kRange = 900000;
    // Rejecting the top sliver keeps every code equally likely.
    constexpr uint32_t kLimit = UINT32_MAX - (UINT32_MAX % kRange);
    for (;;) {
        uint32_t value = 0;
        if (!Cryptography::randomBytes(&value, sizeof value))
            return std::nullopt;
        // kLimit is 4294800000, exactly 4772 spans of 900000: a draw of 900001 gives 100001, and
        // one at or above the limit is drawn again.
        if (value < kLimit)
            return QString::number(100000 + value % kRange);
    }
}

bool NimboAutomationConnectionTest::matches(const QString &candidate) const
{
    const QByteArray expected = code.toUtf8();
    const QByteArray given = candidate.toUtf8();
    // An empty pending code matches nothing, not even an empty candidate.
    if (expected.isEmpty() || expected.size() != given.size())
        return false;
    // Time independent of where the codes differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= uchar(expected[i] ^ given[i]);
    return difference == 0;
}
