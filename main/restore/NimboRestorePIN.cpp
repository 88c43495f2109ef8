/*
 * Turns a PIN into a salted, derived verifier, checks typed PINs against it, and counts failures
 * and the waits they lead to. record() makes the verifier; matches() derives again with the stored
 * salt and compares. Neither looks at Attempts, so a wait takes effect only where the caller asks
 * for the deadline. A deadline is kept in wall time and, if possible, in boot time. Record carries
 * it all through JSON: fromJson() checks the shape, isValid() the ranges.
 */
#include "main/restore/NimboRestorePIN.h"

#include "platform/Clock.h"
#include "platform/Cryptography.h"

#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace NimboRestorePIN {

namespace {

constexpr double kMaxCooldown = 3600;

void wipe(QByteArray &bytes)
{
    // explicit_bzero is not optimised away. Shared bytes are skipped because data() would copy
    // them first and only the copy would be cleared.
    if (!bytes.isEmpty() && bytes.isDetached())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

bool derive(const QByteArray &pin, const char *salt, unsigned char *key)
{
    return Cryptography::pbkdf2Sha256(pin, reinterpret_cast<const unsigned char *>(salt), kSaltBytes, kRounds, key,
                                      kKeyBytes);
}

std::optional<BootClock> bootClockFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!o.value(QStringLiteral("bootID")).isString() || !o.value(QStringLiteral("continuousTime")).isDouble())
        return std::nullopt;
    return BootClock{o.value(QStringLiteral("bootID")).toString(), o.value(QStringLiteral("continuousTime")).toDouble()};
}

std::optional<int> integerFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 3.0 becomes 3 and 2.5 is refused; the bound of 1e9 keeps the cast within int.
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e9)
        return std::nullopt;
    return int(d);
}

} // namespace

bool digitsOnly(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Empty text passes, so accepts() tests the length too. In UTF-8 the bytes of non-ASCII
    // characters lie outside '0' to '9'.
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool accepts(const QString &pin, int length)
{
    return (length == 4 || length == 6) && pin.toUtf8().size() == length && digitsOnly(pin);
}

Verifier record(const QString &pin, int length)
{
    if (!accepts(pin, length))
        return {{}, Failure{Failure::Kind::invalid, 0}};
    // The salt fills the front and the derived key follows it; matches() reads the same layout.
    QByteArray bytes(kVerifierBytes, '\0');
    if (!Cryptography::randomBytes(bytes.data(), kSaltBytes))
        return {{}, Failure{Failure::Kind::keychain, -1}};
    QByteArray utf8 = pin.toUtf8();
    const bool derived = derive(utf8, bytes.constData(), reinterpret_cast<unsigned char *>(bytes.data()) + kSaltBytes);
    // Comes before the result is tested, so these bytes are wiped on failure too.
    wipe(utf8);
    if (!derived)
        return {{}, Failure{Failure::Kind::derivation, 0}};
    return {bytes, std::nullopt};
}

bool matches(const QString &pin, int length, const QByteArray &verifier)
{
    if (!accepts(pin, length) || verifier.size() != kVerifierBytes)
        return false;
    unsigned char key[kKeyBytes];
    QByteArray utf8 = pin.toUtf8();
    const bool derived = derive(utf8, verifier.constData(), key);
    wipe(utf8);
    if (!derived)
        return false;
    // Time independent of where the bytes differ.
    unsigned char difference = 0;
    const auto *stored = reinterpret_cast<const unsigned char *>(verifier.constData()) + kSaltBytes;
    for (int i = 0; i < kKeyBytes; ++i)
        difference |= key[i] ^ stored[i];
    explicit_bzero(key, sizeof key);
    return difference == 0;
}

Moment Moment::now(const Clock &clock)
{
    Moment m;
    m.wallTime = double(clock.now().toMSecsSinceEpoch()) / 1000.0;
    const QString id = clock.bootId();
    // An id of one character or none counts as no boot id; deadlines then rest on wall time alone.
    if (id.size() > 1)
        m.bootID = id;
    m.continuousTime = clock.bootTime();
    return m;
}

int Deadline::secondsRemaining(const Moment &at) const
{
    double raw;
    // Within the same boot the boot clock decides, so setting the wall clock does not alter the
    // wait. After a restart that clock no longer compares, and wall time has to serve.
    if (bootClock && at.bootID && bootClock->bootID == *at.bootID)
        raw = bootClock->continuousTime - at.continuousTime;
    else
        raw = wallTime - at.wallTime;
    // std::clamp would pass NaN on, and casting it to int is undefined.
    if (std::isnan(raw))
        raw = 0;
    raw = std::clamp(raw, 0.0, kMaxCooldown);
    // Rounded up: with 0.2 s left it answers 1, so 0 means that the wait is over.
    return int(std::ceil(raw));
}

bool Attempts::hasValidDeadline() const
{
    if (!std::isfinite(retryAfter))
        return false;
    return !retryBootClock || (!retryBootClock->bootID.isEmpty() && std::isfinite(retryBootClock->continuousTime));
}

int Attempts::cooldown(int level)
{
    static constexpr int table[] = {60, 300, 900, 1800, 3600};
    return table[std::clamp(level, 0, 4)];
}

void Attempts::reject(const Moment &at)
{
    // Tries during a wait are not counted, so they do not lengthen it.
    if (deadline().secondsRemaining(at) > 0)
        return;
    failures += 1;
    if (failures < kMaxFailures)
        return;
    failures = 0;
    // Uses the level from before the rise below: at level 0 the wait is 60 s and the level becomes
    // 1, so the next is 300 s. At level 4 it stays 3600 s.
    const double length = cooldown(cooldownLevel);
    retryAfter = at.wallTime + length;
    retryBootClock = at.bootID ? std::optional(BootClock{*at.bootID, at.continuousTime + length}) : std::nullopt;
    cooldownLevel = std::min(cooldownLevel, 3) + 1;
}

bool Attempts::anchorToCurrentBoot(const Moment &at)
{
    if (cooldownLevel <= 0 || !at.bootID)
        return false;
    if (retryBootClock && retryBootClock->bootID == *at.bootID)
        return false;
    // Carries the rest of the wait over to this boot: retryAfter 1000 at wall time 940 leaves 60
    // s, so at boot time 20 the new end is 80. The clamp keeps a clock set back from stretching it
    // beyond an hour.
    double remaining = retryAfter - at.wallTime;
    if (std::isnan(remaining))
        remaining = kMaxCooldown;
    remaining = std::clamp(remaining, 0.0, kMaxCooldown);
    retryAfter = at.wallTime + remaining;
    retryBootClock = BootClock{*at.bootID, at.continuousTime + remaining};
    return true;
}

QByteArray Record::toJson() const
{
    QJsonObject a;
    a.insert(QStringLiteral("failures"), attempts.failures);
    a.insert(QStringLiteral("cooldownLevel"), attempts.cooldownLevel);
    a.insert(QStringLiteral("retryAfter"), attempts.retryAfter);
    if (attempts.retryBootClock)
        a.insert(QStringLiteral("retryBootClock"),
                 QJsonObject{{QStringLiteral("bootID"), attempts.retryBootClock->bootID},
                             {QStringLiteral("continuousTime"), attempts.retryBootClock->continuousTime}});
    const QJsonObject root{{QStringLiteral("verifier"), QString::fromLatin1(verifier.toBase64())},
                           {QStringLiteral("attempts"), a}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<Record> Record::fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue verifier = root.value(QStringLiteral("verifier")), attempts = root.value(QStringLiteral("attempts"));
    if (!verifier.isString() || !attempts.isObject())
        return std::nullopt;
    // Without this option invalid characters would be skipped and a damaged verifier decoded all
    // the same.
    const auto decoded = QByteArray::fromBase64Encoding(verifier.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonObject a = attempts.toObject();
    const auto failures = integerFrom(a.value(QStringLiteral("failures")));
    const auto level = integerFrom(a.value(QStringLiteral("cooldownLevel")));
    const QJsonValue retryAfter = a.value(QStringLiteral("retryAfter"));
    if (!failures || !level || !retryAfter.isDouble())
        return std::nullopt;
    Record record;
    record.verifier = *decoded;
    record.attempts.failures = *failures;
    record.attempts.cooldownLevel = *level;
    record.attempts.retryAfter = retryAfter.toDouble();
    // Absent or null means none; a malformed boot clock refuses the whole record, not just this
    // part.
    if (a.contains(QStringLiteral("retryBootClock")) && !a.value(QStringLiteral("retryBootClock")).isNull()) {
        record.attempts.retryBootClock = bootClockFrom(a.value(QStringLiteral("retryBootClock")));
        if (!record.attempts.retryBootClock)
            return std::nullopt;
    }
    return record;
}

bool Record::isValid() const
{
    return verifier.size() == kVerifierBytes && attempts.failures >= 0 && attempts.failures <= 4
        && attempts.cooldownLevel >= 0 && attempts.cooldownLevel <= 4 && attempts.hasValidDeadline();
}

} // namespace NimboRestorePIN
