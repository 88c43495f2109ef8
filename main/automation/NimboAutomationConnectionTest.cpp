#include "main/automation/NimboAutomationConnectionTest.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdint>

std::optional<QString> NimboAutomationConnectionTest::makeCode()
{
    constexpr uint32_t kRange = 900000;
    // Rejecting the top sliver keeps every code equally likely.
    constexpr uint32_t kLimit = UINT32_MAX - (UINT32_MAX % kRange);
    for (;;) {
        uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof value) != 1)
            return std::nullopt;
        if (value < kLimit)
            return QString::number(100000 + value % kRange);
    }
}

bool NimboAutomationConnectionTest::matches(const QString &candidate) const
{
    const QByteArray expected = code.toUtf8();
    const QByteArray given = candidate.toUtf8();
    if (expected.isEmpty() || expected.size() != given.size())
        return false;
    return CRYPTO_memcmp(expected.constData(), given.constData(), size_t(expected.size())) == 0;
}
