// The secret-service module: items in the desktop's Secret Service through
// libsecret, for LibsecretSecretStore.
// GLib's headers name struct fields "signals": they come before Qt's.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

#include <memory>
#include <vector>

namespace {

// DONT_MATCH_NAME makes lookups compare only the two attributes, so an item stored under another
// schema name still matches. The static keeps the returned pointer valid for later calls, and the
// null-named entry ends the attribute list.
const SecretSchema *schema()
{
    static const SecretSchema s = {
        "local.prototype.nimbrella.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}}};
    return &s;
}

struct GErrorFree { void operator()(GError *e) const { if (e) g_error_free(e); } };
// Taking gpointer lets one deleter serve each GObject type held here; a GPtr therefore owns
// exactly one reference and drops it on every return path.
struct GObjectUnref { void operator()(gpointer o) const { if (o) g_object_unref(o); } };
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// Carries the outcome of a search together with the references behind it. Members are destroyed in
// reverse order, so the items are released before the service they came from.
struct Found
{
    SecretStore::Status status = SecretStore::Status::failed;
    GPtr<SecretService> service;
    std::vector<GPtr<SecretItem>> items;
};

// Finds the items without unlocking them; their secrets are loaded only
// when `loadSecrets` and the item is unlocked already.
Found search(const QString &service, const QString &account, bool loadSecrets)
{
    Found found;
    GError *raw = nullptr;
    // A session is opened along with the connection because secrets travel through it. A null
    // service means that no Secret Service could be reached, which is reported as unavailable
    // rather than failed.
    found.service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (!found.service) {
        found.status = SecretStore::Status::unavailable;
        return found;
    }
    // Held in locals so that the constData() pointers stay valid while the attribute table is
    // built from them.
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable *attributes = secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
    raw = nullptr;
    // Neither flag value asks for unlocking, so a locked match comes back still locked and the
    // callers have to test for it.
    GList *items = secret_service_search_sync(found.service.get(), schema(), attributes,
                                              loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE, nullptr, &raw);
    g_hash_table_unref(attributes);
    error.reset(raw);
    if (error) {
        found.status = SecretStore::Status::failed;
        g_list_free_full(items, g_object_unref);
        return found;
    }
    // Each GPtr takes over the reference the list held. That is why only the list cells are freed
    // afterwards: g_list_free_full here would release the items a second time.
    for (GList *l = items; l; l = l->next)
        found.items.emplace_back(SECRET_ITEM(l->data));
    g_list_free(items);
    // An empty result is not an error: write() relies on notFound to tell "create it" from a
    // search that went wrong.
    found.status = found.items.empty() ? SecretStore::Status::notFound : SecretStore::Status::ok;
    return found;
}

// Keeps no state between calls: each operation searches afresh, so changes made by other programs
// in the meantime are seen.
class LibsecretItems final : public SecretStore
{
public:
    Read read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;
    QString description() const override { return QStringLiteral("Secret Service"); }
};

} // namespace

SecretStore::Read LibsecretItems::read(const QString &service, const QString &account)
{
    Found found = search(service, account, true);
    if (found.status != Status::ok)
        return {found.status, {}};
    // Status ok is set only for a non-empty list, so front() exists.
    SecretItem *item = found.items.front().get();
    // Tested before the secret is fetched, so that a locked item is reported as locked and not as
    // a failed read.
    if (secret_item_get_locked(item))
        return {Status::locked, {}};
    SecretValue *value = secret_item_get_secret(item);
    if (!value)
        return {Status::failed, {}};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The explicit length keeps zero bytes inside the secret, and the bytes are copied here,
    // before the value that owns them is released.
    Read result{Status::ok, QByteArray(bytes, qsizetype(length))};
    secret_value_unref(value);
    return result;
}

SecretStore::Status LibsecretItems::write(const QString &service, const QString &account, const QByteArray &data)
{
    Found found = search(service, account, false);
    // Both ok and notFound go on: the first replaces the secret of the existing item, the second
    // creates an item.
    if (found.status != Status::ok && found.status != Status::notFound)
        return found.status;
    SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError *raw = nullptr;
    bool ok = false;
    if (found.status == Status::ok) {
        SecretItem *item = found.items.front().get();
        if (secret_item_get_locked(item)) {
            secret_value_unref(value);
            return Status::locked;
        }
        // Changes only the secret; the item's label and attributes stay as they were.
        ok = secret_item_set_secret_sync(item, value, nullptr, &raw);
    } else {
        GPtr<SecretCollection> collection(secret_collection_for_alias_sync(found.service.get(), SECRET_COLLECTION_DEFAULT,
                                                                           SECRET_COLLECTION_NONE, nullptr, &raw));
        // A missing default collection gives unavailable and a locked one gives locked. The error,
        // set or null, is taken over here because this return comes before the shared cleanup
        // below.
        if (!collection || secret_collection_get_locked(collection.get())) {
            std::unique_ptr<GError, GErrorFree> error(raw);
            secret_value_unref(value);
            return collection ? Status::locked : Status::unavailable;
        }
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        GHashTable *attributes = secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
        const QByteArray label = (QStringLiteral("Nimbrella ") + account).toUtf8();
        // CREATE_NONE adds an item without replacing a matching one, which fits this branch: it
        // runs only after the search found nothing.
        GPtr<SecretItem> created(secret_item_create_sync(collection.get(), schema(), attributes, label.constData(), value,
                                                         SECRET_ITEM_CREATE_NONE, nullptr, &raw));
        g_hash_table_unref(attributes);
        ok = bool(created);
    }
    std::unique_ptr<GError, GErrorFree> error(raw);
    secret_value_unref(value);
    return ok ? Status::ok : Status::failed;
}

// A locked or failing item does not stop the loop. The last problem met is what gets returned:
// locked followed by a failed deletion gives failed, while a later success leaves locked in place.
SecretStore::Status LibsecretItems::remove(const QString &service, const QString &account)
{
    Found found = search(service, account, false);
    if (found.status != Status::ok)
        return found.status;
    Status result = Status::ok;
    for (const auto &item : found.items) {
        if (secret_item_get_locked(item.get())) {
            result = Status::locked;
            continue;
        }
        GError *raw = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &raw))
            result = Status::failed;
        std::unique_ptr<GError, GErrorFree> error(raw);
    }
    return result;
}

// C linkage keeps the symbol name unmangled, since LibsecretSecretStore::items() looks it up by
// that string. The caller owns the returned store.
extern "C" __attribute__((visibility("default"))) SecretStore *nimbrella_secret_store_create()
{
    return new LibsecretItems;
}
