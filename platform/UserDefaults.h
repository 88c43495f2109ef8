#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class DefaultsDomain;

// Typed key-value settings in named domains, kept as XML property lists.
//
// Values keep their property-list type (see PropertyList.h): a boolean is
// never a number. Reads look at the persistent domain, then at the registered
// defaults. Every change is written through atomically (0600 file, 0700
// folder). A domain file is read once; edits made to it while the program
// runs are not picked up. Temporary files a killed writer left beside it are
// removed when it is read. All members are thread-safe; handles to the same
// domain share one store.
class UserDefaults
{
public:
    static constexpr const char *kStandardDomain = "local.prototype.nimbrella";

    // The standard domain in the preferences folder.
    static UserDefaults &standard();

    // A named suite (another domain) in `folder` (default: the preferences folder).
    explicit UserDefaults(const QString &domainName, const QString &folder = QString());

    QString domainName() const;
    QString filePath() const;

    QVariant value(const QString &key) const;                   // invalid when absent everywhere
    bool contains(const QString &key) const;                    // persistent or registered
    bool containsPersistent(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);   // an invalid value removes the key
    void remove(const QString &key);

    // Readers with the conversions of the system settings store: numbers and
    // the strings "YES"/"true"/non-zero integers read as true; other types
    // give the fallback.
    bool boolValue(const QString &key, bool fallback = false) const;
    qint64 integerValue(const QString &key, qint64 fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0) const;
    QString stringValue(const QString &key, const QString &fallback = QString()) const;
    QByteArray dataValue(const QString &key) const;
    QVariantList arrayValue(const QString &key) const;
    QVariantMap dictionaryValue(const QString &key) const;

    // The volatile layer under the persistent values; it is never written.
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // Everything readable: registered defaults overlaid by persistent values.
    QVariantMap dictionaryRepresentation() const;
    QVariantMap persistentValues() const;

    // Whole persistent domains by name, in this handle's folder.
    QVariantMap persistentDomain(const QString &domainName) const;
    void setPersistentDomain(const QVariantMap &values, const QString &domainName);
    void removePersistentDomain(const QString &domainName);

    // The last write error of this domain, empty when the last write worked
    // (also set while the domain cannot be written).
    QString lastWriteError() const;

    // A domain whose last write failed (a full disk, say) keeps its values
    // in memory; the next change or saveUnsaved() writes them.
    struct Unsaved
    {
        QString domain;
        QString filePath;
        QString error;
    };
    static QList<Unsaved> unsavedDomains();
    // Writes every unsaved domain again; answers those still unsaved.
    static QList<Unsaved> saveUnsaved();
    // Called when a domain becomes unsaved, on the thread that wrote, with
    // that domain locked: it must not call back into UserDefaults.
    static void setUnsavedReporter(std::function<void()> reporter);
    // Whether a write error means the file system has no room left.
    static bool isOutOfSpace(const QString &error);

    // Called (on the thread that loaded the domain) when a domain file could
    // not be read and was kept aside (`asidePath`, "<file>.unreadable..."),
    // or could not be opened at all (`asidePath` empty): then the file is left
    // as it is and the domain is not written for the rest of the run.
    using ProblemReporter = std::function<void(const QString &domain, const QString &asidePath)>;
    static void setProblemReporter(ProblemReporter reporter);

    // While one is alive, changes are kept in memory and each domain they
    // changed is written once as the last one ends. For the start, which
    // changes many settings in a row before it answers anyone: each write
    // lays out the whole file, which for a large domain takes long.
    class WriteHold
    {
    public:
        WriteHold();
        ~WriteHold();
        WriteHold(const WriteHold &) = delete;
        WriteHold &operator=(const WriteHold &) = delete;
    };

    // Drops the shared stores so that the next access reads the files again
    // (tests that point the preferences folder elsewhere).
    static void resetForTesting();

private:
    std::shared_ptr<DefaultsDomain> m_domain;
};
