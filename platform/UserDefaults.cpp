/*
 * Keeps settings as property-list files, one per domain, behind a typed key-value interface.
 * UserDefaults objects for the same name and folder share one DefaultsDomain, which reads its file
 * at first use and writes it whole after a change. Reads look at the stored values first and then
 * at the registered defaults, which are never written. Failed writes stay in memory on a shared
 * list until saveUnsaved() or a later change writes them, and a WriteHold gathers changes into one
 * write. Locks are taken in one order: a domain's mutex first, then that of the unsaved list or
 * the holds.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/XmlText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {
// Limits both the bytes read from the file and what the decoder accepts. A larger file is treated
// as unreadable and kept aside.
constexpr qsizetype kMaxDomainBytes = 64 * 1024 * 1024;

// The first few places a log line names.
QString listed(const QStringList &places)
{
    constexpr qsizetype kNamed = 5;
    return QStringList(places.mid(0, kNamed)).join(QStringLiteral(", "))
        + (places.size() > kNamed ? QStringLiteral(", ...") : QString());
}
// Past this a domain costs noticeable time to read at start and to write at
// each change: the log says so, as the cause of a slow start.
constexpr qsizetype kLargeDomainBytes = 4 * 1024 * 1024;

// A non-finite number is a damaged value: no writer stores one, and the
// encoder refuses it, so one left in place would stop every later save.
// Drops them wherever they sit and names where they were.
bool holdsNonFinite(const QVariant &value)
{
    // Only looks, so that undamaged values are not rebuilt; dropNonFinite() asks this before it
    // copies a container.
    switch (value.typeId()) {
    case QMetaType::Double:
        return !std::isfinite(value.toDouble());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [](const QVariant &item) { return holdsNonFinite(item); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::any_of(map.cbegin(), map.cend(), [](const QVariant &item) { return holdsNonFinite(item); });
    }
    default:
        return false;
    }
}

// Takes bad numbers out of the container that holds them, so a bad number passed as `value` itself
// is left alone. In {"size": {"w": NaN, "h": 2}} the inner call drops "size/w" and leaves {"h":
// 2}.
void dropNonFinite(QVariant &value, const QString &where, QStringList &dropped)
{
    // Walking a container to change it copies it: a large domain would be
    // held twice for nothing.
    if (!holdsNonFinite(value))
        return;
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        bool changed = false;
        for (auto it = map.begin(); it != map.end();) {
            const QString path = where.isEmpty() ? it.key() : where + QLatin1Char('/') + it.key();
            if (it->typeId() == QMetaType::Double && !std::isfinite(it->toDouble())) {
                dropped << path;
                it = map.erase(it);
                changed = true;
                continue;
            }
            // Growth of `dropped` tells whether the nested call changed anything, without
            // comparing the values. The copy is written back only then.
            const qsizetype before = dropped.size();
            dropNonFinite(*it, path, dropped);
            changed = changed || dropped.size() != before;
            ++it;
        }
        if (changed)
            value = map;
    } else if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        QVariantList kept;
        kept.reserve(list.size());
        const qsizetype before = dropped.size();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Names the place by its index in the list as read: of [1, inf, 3] under "a", "a[1]"
            // is dropped and [1, 3] remains.
            const QString path = where + QStringLiteral("[%1]").arg(i);
            if (list[i].typeId() == QMetaType::Double && !std::isfinite(list[i].toDouble())) {
                dropped << path;
                continue;
            }
            dropNonFinite(list[i], path, dropped);
            kept.append(list[i]);
        }
        if (dropped.size() != before)
            value = kept;
    }
}

// The store keeps text as C strings, which a U+0000 would cut, in XML, which
// cannot hold the other control characters, U+FFFE, U+FFFF or half a
// surrogate pair (XmlText.h): one such character
// left in a value would stop every later save of it (and of a whole document
// such as the style library, saved as one value), or make the file one that
// XML readers refuse. The characters are taken out of strings and dictionary
// keys, and the log names them and where they were.
bool holdsUnstorable(const QString &text) { return XmlText::unstorableAt(text) >= 0; }

// Looks through nested lists and dictionaries, keys included, and stops at the first find, so
// cleaned() can return an untouched value without rebuilding it.
bool holdsUnstorable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return holdsUnstorable(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [](const QVariant &item) { return holdsUnstorable(item); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (holdsUnstorable(it.key()) || holdsUnstorable(it.value()))
                return true;
        return false;
    }
    default:
        return false;
    }
}

// What was taken out, and where.
struct Cleaning
{
    // Each kind of character is named once, while `places` gets one entry for each text that held
    // any, however many it held.
    QStringList characters;
    QStringList places;
};

QString withoutUnstorable(QString text, const QString &where, Cleaning &cleaning)
{
    qsizetype at = XmlText::unstorableAt(text);
    if (at < 0)
        return text;
    cleaning.places << where;
    QString kept;
    qsizetype from = 0;
    for (; at >= 0; at = XmlText::unstorableAt(QStringView(text).sliced(from))) {
        // The search ran on the rest of the text, so its answer counts from `from`. For a, U+0001,
        // b it finds 1, keeps "a" and sets `from` to 2; the next search finds nothing, and the
        // tail "b" completes "ab".
        at += from;
        kept += QStringView(text).sliced(from, at - from);
        const QString name = XmlText::characterName(text[at]);
        if (!cleaning.characters.contains(name))
            cleaning.characters << name;
        from = at + 1;
    }
    kept += QStringView(text).sliced(from);
    return kept;
}

// Rebuilds containers from the inside out and notes places in the same "key/inner[2]" form as
// dropNonFinite(). A string list comes back as a general list.
QVariant withoutUnstorable(const QVariant &value, const QString &where, Cleaning &cleaning)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return withoutUnstorable(value.toString(), where, cleaning);
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i] = withoutUnstorable(list[i], where + QStringLiteral("[%1]").arg(i), cleaning);
        return list;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QVariantMap kept;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString path = where.isEmpty() ? it.key() : where + QLatin1Char('/') + it.key();
            // A key and its value are noted under the same path, which still holds the key as it
            // was before cleaning.
            kept.insert(withoutUnstorable(it.key(), path, cleaning), withoutUnstorable(it.value(), path, cleaning));
        }
        return kept;
    }
    default:
        return value;
    }
}

// The characters written as "\u0001", so that the log line itself is not
// cut or garbled there.
QString printable(const QString &text)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype at = XmlText::unstorableAt(text); at >= 0;
         at = XmlText::unstorableAt(QStringView(text).sliced(from))) {
        at += from;
        out += QStringView(text).sliced(from, at - from);
        out += QStringLiteral("\\u%1").arg(text[at].unicode(), 4, 16, QLatin1Char('0'));
        from = at + 1;
    }
    out += QStringView(text).sliced(from);
    return out;
}

// `value` without those characters; `when` says what the log line names
// ("before storing them").
QVariant cleaned(const QVariant &value, const QString &domain, const QString &where, const char *when)
{
    // The usual case: nothing to take out, so nothing is copied or logged.
    if (!holdsUnstorable(value))
        return value;
    Cleaning cleaning;
    const QVariant kept = withoutUnstorable(value, where, cleaning);
    // The places are built from the keys as they stood, which may hold the very characters just
    // taken out.
    for (QString &place : cleaning.places)
        place = printable(place);
    qWarning("Settings domain %s: %s taken out of %lld texts %s (%s)", qPrintable(domain),
             qPrintable(listed(cleaning.characters)), qlonglong(cleaning.places.size()), when,
             qPrintable(listed(cleaning.places)));
    return kept;
}

// `where` names the value: its key, or empty for a whole domain.
QVariant storable(const QVariant &value, const QString &domain, const QString &where)
{
    return cleaned(PropertyList::normalized(value), domain, where, "before storing them");
}

// Guards the registry of domains and the setting of the two reporters. Like the other shared
// objects here it is a local static, made at first use, so it also exists for code that runs
// during static initialisation.
QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

UserDefaults::ProblemReporter &problemReporter()
{
    static UserDefaults::ProblemReporter reporter;
    return reporter;
}

// Called by DefaultsDomain::failed() when a domain becomes unsaved, not for each failed retry.
std::function<void()> &unsavedReporter()
{
    static std::function<void()> reporter;
    return reporter;
}
} // namespace

// Declared ahead because the lists below hold pointers to it.
class DefaultsDomain;

namespace {
// Taken after a domain's own mutex, never before it.
QMutex &unsavedMutex()
{
    static QMutex mutex;
    return mutex;
}

// Domains whose last write failed, each listed once. The shared pointers keep such a domain, and
// the changes it has not written, alive even when no UserDefaults object refers to it.
QList<std::shared_ptr<DefaultsDomain>> &unsavedList()
{
    static QList<std::shared_ptr<DefaultsDomain>> domains;
    return domains;
}

// Taken after a domain's own mutex, never before it.
struct Holds
{
    QMutex mutex;
    // The number of WriteHold objects alive in the whole process. Above zero, persist() only notes
    // its domain in `domains`, and the last hold to end writes those.
    int count = 0;
    QList<std::shared_ptr<DefaultsDomain>> domains;
};

Holds &holds()
{
    static Holds h;
    return h;
}
} // namespace

// One settings file and its contents in memory. Creating it touches no file; ensureLoaded() reads
// at first use and persist() writes. It must be owned by a shared_ptr, since it puts itself on the
// shared lists through shared_from_this(). Apart from the constant name and folder, its fields are
// used with `mutex` held.
class DefaultsDomain : public std::enable_shared_from_this<DefaultsDomain>
{
public:
    DefaultsDomain(QString name, QString folder)
        : name(std::move(name)), folder(std::move(folder)) {}

    QString path() const { return folder + QLatin1Char('/') + name + QStringLiteral(".plist"); }

    // Callers hold `mutex`.
    void ensureLoaded()
    {
        if (loaded)
            return;
        // Set before reading, so that a failed read is not repeated at each access; the outcome
        // stands for the life of this object.
        loaded = true;
        QElapsedTimer reading;
        reading.start();
        AtomicFile::removeStaleTemporaries(path());
        const auto file = AtomicFile::read(path(), kMaxDomainBytes);
        // No file is no problem: the domain starts empty, and the first change creates the file.
        if (!file.exists)
            return;
        if (!file.error.isEmpty()) {
            // Nothing is known about what the file holds, so no write may
            // replace it: the domain lives in memory for this run.
            readOnlyReason = QStringLiteral("it cannot be opened: %1").arg(file.error);
            qWarning("Settings domain %s cannot be opened (%s); it is left as it is and changes are not saved until "
                     "the next start",
                     qPrintable(name), qPrintable(file.error));
            // The reporter gets an empty second argument when no copy was kept aside. It runs with
            // this domain's mutex held, so it must not use the same domain from within the call.
            if (problemReporter())
                problemReporter()(name, QString());
            return;
        }
        // A problem found here or in decoding leads to the code below that keeps the file aside; a
        // usable file returns before that.
        QString problem = file.tooLarge ? QStringLiteral("file too large") : QString();
        if (problem.isEmpty()) {
            const auto decoded = PropertyList::decode(file.data, kMaxDomainBytes);
            // A property list may hold any value at its root, but only a dictionary can serve as a
            // domain.
            if (decoded.ok() && decoded.value.typeId() == QMetaType::QVariantMap) {
                QVariant read = decoded.value;
                if (!decoded.damaged.isEmpty())
                    qWarning("Settings domain %s: %lld values dropped as damaged: integers beyond 64 bits or not whole "
                             "numbers, reals not numbers as a whole, dates outside the years 1 to 9999 or no calendar "
                             "holds, references that cannot be replaced, markup that is no value (%s); the file is "
                             "rewritten without them at the next change",
                             qPrintable(name), qlonglong(decoded.damaged.size()), qPrintable(listed(decoded.damaged)));
                if (!decoded.respelled.isEmpty())
                    qWarning("Settings domain %s: %lld numbers read from another spelling than the one written back "
                             "(%s); the file is rewritten with them as read at the next change",
                             qPrintable(name), qlonglong(decoded.respelled.size()), qPrintable(listed(decoded.respelled)));
                if (!decoded.repeated.isEmpty())
                    qWarning("Settings domain %s: %lld keys given twice, the later value kept (%s); the file is "
                             "rewritten with that value alone at the next change",
                             qPrintable(name), qlonglong(decoded.repeated.size()), qPrintable(listed(decoded.repeated)));
                if (!decoded.replaced.isEmpty())
                    qWarning("Settings domain %s: bytes that are no UTF-8 (half a surrogate pair, say) replaced by "
                             "U+FFFD in %lld texts read from the file (%s); the file is rewritten with U+FFFD there at "
                             "the next change",
                             qPrintable(name), qlonglong(decoded.replaced.size()), qPrintable(listed(decoded.replaced)));
                QStringList dropped;
                // Done before the map is taken into `values`, because a single such number would
                // make the encoder refuse the whole domain at each save.
                dropNonFinite(read, QString(), dropped);
                QVariantMap map = read.toMap();
                // Has to come before the cleaning, so that the keys it adds, which are built from
                // keys in the file, are cleaned as well.
                keepDamagedAside(map, decoded.unreadable);
                // Text as it stood in the file, also where an earlier version wrote it raw.
                values = cleaned(map, name, QString(),
                                 "read from the file; the file is rewritten without them at the next change")
                             .toMap();
                if (!dropped.isEmpty())
                    qWarning("Settings domain %s: %lld non-finite numbers dropped as damaged (%s); the file is "
                             "rewritten without them at the next change",
                             qPrintable(name), qlonglong(dropped.size()), qPrintable(listed(dropped)));
                if (file.data.size() > kLargeDomainBytes)
                    qWarning("Settings domain %s is large (%lld bytes, %lld keys) and took %lld ms to read; each "
                             "change writes it whole",
                             qPrintable(name), qlonglong(file.data.size()), qlonglong(values.size()),
                             qlonglong(reading.elapsed()));
                // Repairs do not cause a write by themselves: they exist in memory, and the file
                // keeps its old contents until something changes.
                return;
            }
            problem = decoded.ok() ? QStringLiteral("root is not a dictionary") : decoded.error;
        }
        QString notKept;
        // From here on the contents are unusable. Only once the file is kept aside may the domain
        // be written; it then starts empty with `readOnlyReason` unset.
        const QString aside = AtomicFile::keepAside(path(), &notKept);
        if (aside.isEmpty()) {
            // Not kept aside, so no write may replace it either.
            readOnlyReason = QStringLiteral("it cannot be read (%1) and is not kept aside: %2").arg(problem, notKept);
            qWarning("Settings domain %s could not be read (%s) and is not kept aside (%s); it is left as it is and "
                     "changes are not saved until it is moved away",
                     qPrintable(name), qPrintable(problem), qPrintable(notKept));
            if (problemReporter())
                problemReporter()(name, QString());
            return;
        }
        qWarning("Settings domain %s could not be read (%s); kept aside as %s",
                 qPrintable(name), qPrintable(problem), qPrintable(aside));
        if (problemReporter())
            problemReporter()(name, aside);
    }

    // The markup of each value read in whole or in part as damaged goes to
    // "<key>.unreadable" (then "-2" and on up to five copies, none ever
    // replaced), so that the next write loses nothing of what the file held.
    void keepDamagedAside(QVariantMap &map, const QList<std::pair<QString, QString>> &unreadable) const
    {
        constexpr int kAsideCopies = 5;
        for (const auto &[key, held] : unreadable) {
            Cleaning cleaning;
            // Cleaned before it is compared, since an earlier copy went through the same cleaning
            // when it was stored. What was taken out is not logged here.
            const QString markup = withoutUnstorable(held, key, cleaning);
            QString slot;
            bool kept = false;
            // Ends at the first free name or at a copy with the same markup. For "font" it tries
            // "font.unreadable", then "font.unreadable-2" up to "-5". The same damage met again
            // therefore uses no further slot.
            for (int copy = 1; copy <= kAsideCopies && slot.isEmpty() && !kept; ++copy) {
                const QString candidate = key + QStringLiteral(".unreadable")
                    + (copy > 1 ? QStringLiteral("-%1").arg(copy) : QString());
                const auto found = map.constFind(candidate);
                if (found == map.cend())
                    slot = candidate;
                else
                    kept = found->typeId() == QMetaType::QString && found->toString() == markup;
            }
            if (kept)
                continue;
            // With the slots full of other markup the earlier copies win and this one is only
            // logged.
            if (slot.isEmpty()) {
                qWarning("Settings domain %s: the damaged value of \"%s\" is not kept aside (%d copies are kept "
                         "aside already)",
                         qPrintable(name), qPrintable(printable(key)), kAsideCopies);
                continue;
            }
            map.insert(slot, markup);
            qWarning("Settings domain %s: the value of \"%s\" as the file held it is kept aside as \"%s\"",
                     qPrintable(name), qPrintable(printable(key)), qPrintable(printable(slot)));
        }
    }

    // Brings the file in line with `values`; callers hold `mutex` and have loaded the domain. An
    // outcome is recorded in `writeError`, and only failures that a later try may cure go through
    // failed() onto the unsaved list.
    void persist()
    {
        {
            // The lock covers only the check and the listing, not the file work below. The domain
            // is listed once however often it changes during the hold; its values are read when
            // the hold ends.
            QMutexLocker lock(&holds().mutex);
            if (holds().count > 0) {
                if (!holds().domains.contains(shared_from_this()))
                    holds().domains.append(shared_from_this());
                return;
            }
        }
        QString error;
        // Not put on the unsaved list, because a retry would meet the same reason: it is never
        // cleared in this object.
        if (!readOnlyReason.isEmpty()) {
            writeError = QStringLiteral("not saved: the settings file is left as it is (%1)").arg(readOnlyReason);
            return;
        }
        // An empty domain is stored as no file at all, which ensureLoaded() reads back as empty. A
        // file that is already gone counts as saved.
        if (values.isEmpty()) {
            QFile file(path());
            if (file.exists() && !file.remove()) {
                failed(QStringLiteral("remove: %1").arg(file.errorString()));
                return;
            }
            saved();
            return;
        }
        // Folder and file are for the user alone: 0700 here and 0600 for the file below.
        if (!AtomicFile::ensureDirectory(folder, 0700, &error)) {
            failed(error);
            return;
        }
        const QByteArray bytes = PropertyList::encode(values, PropertyList::Format::Xml, &error);
        if (bytes.isEmpty()) {
            // Nothing written again would fare better: not kept for a retry.
            writeError = error;
            qWarning("Settings domain %s not saved: %s", qPrintable(name), qPrintable(error));
            return;
        }
        if (!AtomicFile::write(path(), bytes, 0600, &error)) {
            failed(error);
            return;
        }
        saved();
    }

    void saved()
    {
        writeError.clear();
        // Only a domain that had failed before is on the list and worth a log line; an ordinary
        // save passes without either.
        if (unsaved) {
            unsaved = false;
            QMutexLocker lock(&unsavedMutex());
            unsavedList().removeAll(shared_from_this());
            qWarning("Settings domain %s saved: the changes an earlier write failed to save are written",
                     qPrintable(name));
        }
    }

    // A write that failed keeps the values and is tried again; the log says
    // so once for each new error, not at every retry.
    void failed(const QString &error)
    {
        // Compared before `writeError` is overwritten. A full disk met at ten retries in a row is
        // logged once, and a different error after it is logged again.
        const bool again = unsaved && error == writeError;
        writeError = error;
        if (!again)
            qWarning("Settings domain %s not saved: %s; the changes are kept and written as soon as it can be",
                     qPrintable(name), qPrintable(error));
        // Already listed and reported, so a repeated failure neither adds a second entry nor calls
        // the reporter again.
        if (unsaved)
            return;
        unsaved = true;
        {
            QMutexLocker lock(&unsavedMutex());
            unsavedList().append(shared_from_this());
        }
        // The list's mutex is free again here, but this domain's mutex is still held. The reporter
        // must pass the work on, to an event loop for instance, since calling unsavedDomains()
        // directly would wait for that mutex.
        if (unsavedReporter())
            unsavedReporter()();
    }

    // Constant, so that name and path can be read without the mutex, as domainName() and
    // filePath() do.
    const QString name;
    const QString folder;
    mutable QMutex mutex;
    bool loaded = false;
    // What the file is to hold. After a failed write, or while a hold is open, this is ahead of
    // the file.
    QVariantMap values;
    // Fallbacks given by the program. They live in memory only and have to be registered again at
    // each start.
    QVariantMap registered;
    // Empty after a successful save; otherwise the reason the latest change is not in the file.
    QString writeError;
    // The last write failed: the values in memory are newer than the file.
    bool unsaved = false;
    // Why the file could not be opened; while set nothing is written.
    QString readOnlyReason;
};

namespace {

QHash<QString, std::shared_ptr<DefaultsDomain>> &registry()
{
    static QHash<QString, std::shared_ptr<DefaultsDomain>> domains;
    return domains;
}

// Returns the one shared object for a name and folder, so that two UserDefaults never write the
// same domain from separate copies. An empty folder is resolved before the key is built, so it
// meets the same object as the preferences folder given by its path.
std::shared_ptr<DefaultsDomain> domainFor(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? AppPaths::preferences() : folder;
    // The line break keeps the two parts apart: folder "a" with name "bc" and folder "ab" with
    // name "c" get different keys.
    const QString key = dir + QLatin1Char('\n') + name;
    QMutexLocker lock(&registryMutex());
    auto &slot = registry()[key];
    if (!slot)
        slot = std::make_shared<DefaultsDomain>(name, dir);
    return slot;
}

// "yes", " TRUE ", "1" and "-3" are true; "0", "on" and "1.5" are false, the last because it is no
// whole number.
bool stringIsTrue(const QString &s)
{
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok && n != 0;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance(QString::fromLatin1(kStandardDomain));
    return instance;
}

// Only looks up the shared domain. The file is read at the first access to its values, so an
// object can be made cheaply for a single call.
UserDefaults::UserDefaults(const QString &domainName, const QString &folder)
    : m_domain(domainFor(domainName, folder))
{
}

QString UserDefaults::domainName() const { return m_domain->name; }
QString UserDefaults::filePath() const { return m_domain->path(); }

// A stored value hides the registered one of the same key. With neither, the result is an invalid
// QVariant, which the typed getters turn into their fallback.
QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_domain->mutex);
    m_domain->ensureLoaded();
    auto it = m_domain->values.constFind(key);
    if (it != m_domain->values.cend())
        return *it;
    return m_domain->registered.value(key);
}

// Counts registered defaults as well; containsPersistent() tells whether the key is really stored.
bool UserDefaults::contains(const QString &key) const { return value(key).isValid(); }

bool UserDefaults::containsPersistent(const QString &key) const
{
    QMutexLocker lock(&m_domain->mutex);
    m_domain->ensureLoaded();
    return m_domain->values.contains(key);
}

// Checks and cleans the value before it takes the lock, then stores and writes in one locked step.
// An invalid value means removal, and a refused one leaves the old value in place.
void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    // A key is refused where a value would be cleaned: under a changed key the caller would not
    // find its value again.
    if (const qsizetype at = XmlText::unstorableAt(key); at >= 0) {
        // Kept, it would stop every later save of the whole domain.
        qWarning("Refusing to store a value under a key holding %s: %s",
                 qPrintable(XmlText::characterName(key[at])), qPrintable(printable(key)));
        return;
    }
    const QVariant stored = storable(value, m_domain->name, key);
    if (!PropertyList::isPropertyListValue(stored)) {
        qWarning("Refusing to store a non-property-list value for %s", qPrintable(key));
        return;
    }
    QMutexLocker lock(&m_domain->mutex);
    m_domain->ensureLoaded();
    auto it = m_domain->values.find(key);
    // An unchanged value causes no write. The types are compared too, because QVariant finds
    // numbers of different types equal: 1 replaced by 1.0 has to be stored.
    if (it != m_domain->values.end() && it->typeId() == stored.typeId() && *it == stored)
        return;
    m_domain->values.insert(key, stored);
    m_domain->persist();
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker lock(&m_domain->mutex);
    m_domain->ensureLoaded();
    // Removing an absent key writes nothing. A registered default for the key shows through again
    // afterwards.
    if (m_domain->values.remove(key) > 0)
        m_domain->persist();
}

// Converts what the store may hold for a switch: a boolean, a number other than zero, or text that
// stringIsTrue() accepts. Other text is false, not `fallback`, which serves only absent keys and
// the remaining types.
bool UserDefaults::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong: return v.toLongLong() != 0;
    case QMetaType::Double: return v.toDouble() != 0;
    case QMetaType::QString: return stringIsTrue(v.toString());
    default: return fallback;
    }
}

qint64 UserDefaults::integerValue(const QString &key, qint64 fallback) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The fraction is cut off towards zero, so 2.9 gives 2 and -2.9 gives -2.
        return std::isfinite(d) ? qint64(d) : fallback;
    }
    case QMetaType::QString: {
        bool ok = false;
        // Text must be a whole number apart from blanks around it: " 12 " gives 12, while "3.5"
        // gives `fallback`.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : fallback;
    }
    default: return fallback;
    }
}

double UserDefaults::doubleValue(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::LongLong: return double(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // Text that is no number gives `fallback`, so that it cannot be taken for a stored 0.
        return ok ? d : fallback;
    }
    default: return fallback;
    }
}

// Numbers are turned into text, reals with up to six significant digits, so 0.1234567 reads
// "0.123457". A boolean is not converted and gives `fallback`.
QString UserDefaults::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Double: return QString::number(v.toDouble());
    default: return fallback;
    }
}

QByteArray UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    // No conversion here or in the next two getters: a value of another type reads as empty, just
    // like an absent key.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// Adds to the defaults registered before, replacing those with the same key. It neither reads nor
// writes the file, so it can run before the first access.
void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_domain->mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_domain->registered.insert(it.key(), PropertyList::normalized(it.value()));
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_domain->mutex);
    return m_domain->registered;
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_domain->mutex);
    m_domain->ensureLoaded();
    QVariantMap all = m_domain->registered;
    // Inserted second, so that stored values replace the registered ones of the same key.
    all.insert(m_domain->values);
    return all;
}

QVariantMap UserDefaults::persistentValues() const
{
    QMutexLocker lock(&m_domain->mutex);
    m_domain->ensureLoaded();
    return m_domain->values;
}

QVariantMap UserDefaults::persistentDomain(const QString &domainName) const
{
    // The temporary object reaches the shared domain in this object's folder, so changes not yet
    // written are seen too.
    return UserDefaults(domainName, m_domain->folder).persistentValues();
}

// Replaces the whole domain: keys missing from `values` are gone afterwards. Values are checked
// before the domain is touched, so a refused call changes nothing.
void UserDefaults::setPersistentDomain(const QVariantMap &values, const QString &domainName)
{
    const QVariant stored = storable(values, domainName, QString());
    if (!PropertyList::isPropertyListValue(stored)) {
        qWarning("Refusing to store a domain with non-property-list values: %s", qPrintable(domainName));
        return;
    }
    // May be the very domain this object uses, so its own mutex is not held here; locking it twice
    // on one thread would block for good.
    auto domain = domainFor(domainName, m_domain->folder);
    QMutexLocker lock(&domain->mutex);
    // Read first: an unreadable file is kept aside, an unopenable one kept.
    domain->ensureLoaded();
    domain->values = stored.toMap();
    domain->persist();
}

void UserDefaults::removePersistentDomain(const QString &domainName)
{
    auto domain = domainFor(domainName, m_domain->folder);
    QMutexLocker lock(&domain->mutex);
    // Loading first finds out whether the file may be touched at all. One that can neither be
    // opened nor kept aside stays where it is.
    domain->ensureLoaded();
    domain->values.clear();
    // With no values left this deletes the file. Registered defaults are kept.
    domain->persist();
}

QString UserDefaults::lastWriteError() const
{
    QMutexLocker lock(&m_domain->mutex);
    return m_domain->writeError;
}

// Copies the list and lets its mutex go before locking the domains. persist() takes the two in the
// opposite order, so holding both here could leave two threads waiting for each other.
QList<UserDefaults::Unsaved> UserDefaults::unsavedDomains()
{
    QList<std::shared_ptr<DefaultsDomain>> domains;
    {
        QMutexLocker lock(&unsavedMutex());
        domains = unsavedList();
    }
    QList<Unsaved> answer;
    for (const auto &domain : domains) {
        QMutexLocker lock(&domain->mutex);
        // Asked again under the domain's own mutex, as another thread may have saved it since the
        // list was copied.
        if (domain->unsaved)
            answer.append({domain->name, domain->path(), domain->writeError});
    }
    return answer;
}

// Tries each listed domain once and returns those still unsaved. While a WriteHold is open
// persist() only queues them, so they are still in the answer.
QList<UserDefaults::Unsaved> UserDefaults::saveUnsaved()
{
    QList<std::shared_ptr<DefaultsDomain>> domains;
    {
        QMutexLocker lock(&unsavedMutex());
        domains = unsavedList();
    }
    // Walks the copy, because a successful persist() takes its domain off the shared list.
    for (const auto &domain : domains) {
        QMutexLocker lock(&domain->mutex);
        if (domain->unsaved)
            domain->persist();
    }
    return unsavedDomains();
}

void UserDefaults::setUnsavedReporter(std::function<void()> reporter)
{
    QMutexLocker lock(&registryMutex());
    unsavedReporter() = std::move(reporter);
}

bool UserDefaults::isOutOfSpace(const QString &error)
{
    // Recognises the system's message at the end of the text, so a prefix does not matter:
    // "remove: " followed by the ENOSPC message matches. A used-up quota counts as a full disk.
    for (const int number : {ENOSPC, EDQUOT})
        if (error.endsWith(QString::fromLocal8Bit(std::strerror(number))))
            return true;
    return false;
}

void UserDefaults::setProblemReporter(ProblemReporter reporter)
{
    QMutexLocker lock(&registryMutex());
    problemReporter() = std::move(reporter);
}

UserDefaults::WriteHold::WriteHold()
{
    // Holds nest and cover the domains of the whole process. With two open, ending the inner one
    // brings the count from 2 to 1 and writes nothing.
    QMutexLocker lock(&holds().mutex);
    ++holds().count;
}

UserDefaults::WriteHold::~WriteHold()
{
    QList<std::shared_ptr<DefaultsDomain>> held;
    {
        QMutexLocker lock(&holds().mutex);
        if (--holds().count > 0)
            return;
        // Takes the list away while the lock is held, so that a hold begun from now on gathers its
        // own.
        held.swap(holds().domains);
    }
    // The holds' mutex is free by now, as persist() takes it after the domain's. Ten changes to
    // one domain under the hold end in one write here; if a new hold has begun meanwhile, the
    // domain is queued for that one.
    for (const auto &domain : std::as_const(held)) {
        QMutexLocker lock(&domain->mutex);
        domain->persist();
    }
}

// Forgets the shared domains together with their registered defaults and unsaved changes, without
// writing anything. Open holds and the reporters stay as they are.
void UserDefaults::resetForTesting()
{
    {
        QMutexLocker lock(&registryMutex());
        registry().clear();
    }
    {
        QMutexLocker lock(&unsavedMutex());
        unsavedList().clear();
    }
    // The standard object outlives the reset and still points to its old domain, so it gets a new
    // one that reads the file again. Other UserDefaults objects keep the old domain and have to be
    // made anew.
    standard().m_domain = domainFor(QString::fromLatin1(kStandardDomain), QString());
}
