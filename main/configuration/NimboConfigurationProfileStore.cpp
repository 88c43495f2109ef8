/*
 * Keeps a list of profiles as one compact JSON array in the settings, so a change means loading
 * the whole list, editing it in memory and storing it again. Reading and writing both refuse a
 * repeated identifier and an array above kMaximumBytes. remove runs that cycle under the shared
 * mutex, while load and store leave locking to their callers: the mutex is not recursive, so
 * taking it inside them would deadlock remove.
 */
#include "main/configuration/NimboConfigurationProfileStore.h"

#include "main/configuration/NimboConfigurationError.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

using Code = NimboConfigurationError::Code;

void requireDistinctIDs(const QList<NimboConfigurationProfile> &profiles)
{
    QSet<QUuid> ids;
    for (const NimboConfigurationProfile &profile : profiles)
        ids.insert(profile.id);
    // The set collapses repeats: three profiles with two distinct identifiers give 2 against 3 and
    // throw.
    if (ids.size() != profiles.size())
        throw NimboConfigurationError(Code::invalidDocument);
}

} // namespace

std::mutex &NimboConfigurationProfileStore::lock()
{
    static std::mutex mutex;
    return mutex;
}

QList<NimboConfigurationProfile> NimboConfigurationProfileStore::load() const
{
    const QVariant value = m_defaults.value(QLatin1String(kDefaultsKey));
    if (!value.isValid())
        return {};
    // A key that was never written is an empty list, but a value of another type or above the
    // limit throws before any parsing.
    if (value.typeId() != QMetaType::QByteArray || value.toByteArray().size() > NimboConfigurationProfile::kMaximumBytes)
        throw NimboConfigurationError(Code::invalidDocument);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(value.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !json.isArray())
        throw NimboConfigurationError(Code::invalidDocument);
    QList<NimboConfigurationProfile> profiles;
    for (const QJsonValue &element : json.array())
        profiles << NimboConfigurationProfile::decodeDocument(NimboConfigurationProfile::documentValue(element));
    requireDistinctIDs(profiles);
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const auto &a, const auto &b) { return a.savedAt > b.savedAt; });
    return profiles;
}

void NimboConfigurationProfileStore::store(const QList<NimboConfigurationProfile> &profiles)
{
    requireDistinctIDs(profiles);
    QJsonArray array;
    for (const NimboConfigurationProfile &profile : profiles)
        array.append(NimboConfigurationProfile::jsonValue(profile.document()));
    const QByteArray data = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Identifiers and size are both checked before setValue, so a refused list leaves the stored
    // one in place.
    if (data.size() > NimboConfigurationProfile::kMaximumBytes)
        throw NimboConfigurationError(Code::localStorageLimit);
    m_defaults.setValue(QLatin1String(kDefaultsKey), data);
}

void NimboConfigurationProfileStore::remove(const NimboConfigurationProfile &profile)
{
    const std::lock_guard<std::mutex> guard(lock());
    QList<NimboConfigurationProfile> profiles = load();
    const auto found = std::find(profiles.begin(), profiles.end(), profile);
    if (found == profiles.end())
        throw NimboConfigurationError(Code::profileChanged);
    profiles.erase(found);
    // The list goes back in the order load sorted it, so a deletion can also reorder the stored
    // array.
    store(profiles);
}
