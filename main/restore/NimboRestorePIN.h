#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class Clock;

// The restore PIN's rules: which PINs are acceptable, the salted verifier
// kept in place of the PIN, and the counting of wrong entries with cooldowns
// that keep running when the wall clock is changed.
namespace NimboRestorePIN {

inline constexpr int lengths[] = {4, 6};
inline constexpr int kSaltBytes = 16;
inline constexpr int kKeyBytes = 32;
inline constexpr int kVerifierBytes = kSaltBytes + kKeyBytes;
inline constexpr int kRounds = 120000;
inline constexpr int kMaxFailures = 5;

// True when every UTF-8 byte is an ASCII digit (the empty text passes).
bool digitsOnly(const QString &text);
bool accepts(const QString &pin, int length);

// An error of the PIN rules or of the store behind them.
struct Failure
{
    enum class Kind { keychain, invalid, derivation };
    Kind kind = Kind::invalid;
    int status = 0; // keychain only
};

// Salt followed by the derived key (48 bytes), or the failure.
struct Verifier
{
    QByteArray bytes;
    std::optional<Failure> failure;
};
Verifier record(const QString &pin, int length);
bool matches(const QString &pin, int length, const QByteArray &verifier);

// One instant on three clocks.
struct Moment
{
    double wallTime = 0;                // seconds since 1970
    std::optional<QString> bootID;      // none when unreadable
    double continuousTime = 0;          // seconds since boot, counting sleep

    static Moment now(const Clock &clock);
};

struct BootClock
{
    QString bootID;
    double continuousTime = 0;
    bool operator==(const BootClock &) const = default;
};

struct Deadline
{
    double wallTime = 0;
    std::optional<BootClock> bootClock;
    bool operator==(const Deadline &) const = default;

    // 0…3600, rounded up; 0 means no cooldown runs.
    int secondsRemaining(const Moment &at) const;
};

struct Attempts
{
    int failures = 0;
    int cooldownLevel = 0;
    double retryAfter = 0;
    std::optional<BootClock> retryBootClock;

    Deadline deadline() const { return {retryAfter, retryBootClock}; }
    bool hasValidDeadline() const;
    void reject(const Moment &at);
    // True when it changed the value, which must then be written back.
    bool anchorToCurrentBoot(const Moment &at);
    static int cooldown(int level);
};

struct Record
{
    QByteArray verifier;
    Attempts attempts;

    QByteArray toJson() const;
    // None when a key is missing or of the wrong type (validation is the store's).
    static std::optional<Record> fromJson(const QByteArray &json);
    // Verifier length, counter ranges and finite times.
    bool isValid() const;
};

// The outcome of one verification.
struct Result
{
    enum class Kind { rejected, coolingDown, accepted, unavailable };
    Kind kind = Kind::unavailable;
    int remaining = 0;   // rejected
    Deadline until;      // coolingDown

    static Result rejected(int remaining) { return {Kind::rejected, remaining, {}}; }
    static Result coolingDown(const Deadline &until) { return {Kind::coolingDown, 0, until}; }
    static Result accepted() { return {Kind::accepted, 0, {}}; }
    static Result unavailable() { return {Kind::unavailable, 0, {}}; }
    bool operator==(const Result &) const = default;
};

} // namespace NimboRestorePIN
