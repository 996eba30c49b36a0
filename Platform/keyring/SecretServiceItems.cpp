/*
 * Implements keyring items on libsecret's asynchronous calls. Each operation first obtains the
 * service proxy, then awaits every libsecret step through callGLib and collects its outcome with
 * the matching finish function. GLib objects sit in unique_ptr handles, so a throw or an early
 * return releases them. A reported GError becomes a KeychainError in one place, keychainError,
 * while conditions libsecret does not treat as errors, such as an empty search, are judged by the
 * operations themselves.
 */
#include "SecretServiceItems.h"

#include "GLibCall.h"
#include "errors/KeychainError.h"

// libsecret names its item type SecretItem, as our found item is named: here it is LibsecretItem.
#define SecretItem LibsecretItem
#include <libsecret/secret.h>
#undef SecretItem

using namespace Qt::StringLiterals;

namespace {

struct GObjectRelease
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableRelease
{
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct SecretValueRelease
{
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
struct ItemListRelease
{
    // Frees the list nodes and drops the reference held on each item, so item pointers taken from
    // a list are valid only while its handle lives.
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
struct ErrorRelease
{
    void operator()(GError *error) const { g_error_free(error); }
};

using ServiceHandle = std::unique_ptr<SecretService, GObjectRelease>;
using AttributeTable = std::unique_ptr<GHashTable, HashTableRelease>;
using ItemList = std::unique_ptr<GList, ItemListRelease>;

// The keyring layer's status for what libsecret reported, in the keyring's own words.
KeychainError keychainError(GError *reported)
{
    // Takes ownership of the error, so callers must not free it or use it again.
    const std::unique_ptr<GError, ErrorRelease> error(reported);
    // Removes the "GDBus.Error:" prefix with the remote error name, leaving only the readable
    // message.
    g_dbus_error_strip_remote_error(error.get());
    const QString words = QString::fromUtf8(error->message);
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
        || g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED))
        return KeychainError(KeychainError::authFailed, words);
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)
        || g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
        return KeychainError(KeychainError::itemNotFound, words);
    // Whatever is not recognised above, including a missing service, counts as the keyring being
    // unavailable.
    return KeychainError(KeychainError::notAvailable, words);
}

AttributeTable attributeTable(const SecretAttributes &attributes)
{
    // The table frees its keys and values itself. Each is duplicated because the UTF-8 arrays are
    // temporaries that end with the insert statement.
    AttributeTable table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
        g_hash_table_insert(table.get(), g_strdup(attribute.key().toUtf8().constData()),
            g_strdup(attribute.value().toUtf8().constData()));
    return table;
}

SecretAttributes attributesOf(LibsecretItem *item)
{
    // The call returns a reference of our own, which the handle drops after the entries are copied
    // into Qt strings.
    const AttributeTable table(secret_item_get_attributes(item));
    SecretAttributes attributes;
    GHashTableIter entry;
    gpointer name = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&entry, table.get());
    while (g_hash_table_iter_next(&entry, &name, &value))
        attributes.insert(
            QString::fromUtf8(static_cast<const char *>(name)), QString::fromUtf8(static_cast<const char *>(value)));
    return attributes;
}

// The desktop's Secret Service, one proxy shared by the process.
QCoro::Task<ServiceHandle> connectService(CancellationToken token)
{
    // Without this check the callback would have no loop to arrive on, and the await below might
    // never end.
    if (!runsGLibMainContext())
        throw KeychainError(KeychainError::notAvailable,
            u"The keyring is reached through GLib's event loop, which this thread does not run."_s);
    const GLibResult result = co_await callGLib(
        [](GAsyncReadyCallback ready, gpointer data) { secret_service_get(SECRET_SERVICE_NONE, nullptr, ready, data); },
        token);
    GError *error = nullptr;
    ServiceHandle service(secret_service_get_finish(result.get(), &error));
    if (!service)
        throw keychainError(error);
    co_return service;
}

QCoro::Task<ItemList> searchItems(
    SecretService *service, SecretAttributes attributes, SecretSearchFlags flags, CancellationToken token)
{
    // Lives in the coroutine's frame, so the lambda's reference to it is valid when the search is
    // started.
    const AttributeTable query = attributeTable(attributes);
    const GLibResult result = co_await callGLib(
        [&](GAsyncReadyCallback ready, gpointer data) {
            secret_service_search(service, nullptr, query.get(), flags, nullptr, ready, data);
        },
        token);
    GError *error = nullptr;
    ItemList items(secret_service_search_finish(service, result.get(), &error));
    // The error decides, not the list: GLib represents an empty list as null, so null is also the
    // normal answer when nothing matches.
    if (error)
        throw keychainError(error);
    co_return items;
}

} // namespace

QCoro::Task<QList<SecretItem>> SecretServiceItems::search(SecretAttributes attributes, CancellationToken token)
{
    const ServiceHandle service = co_await connectService(token);
    // ALL returns every match rather than just one, UNLOCK may prompt the user, and LOAD_SECRETS
    // fetches the secrets together with the items, so reading them in the loop needs no further
    // call.
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    const ItemList found = co_await searchItems(service.get(), std::move(attributes), flags, token);
    QList<SecretItem> items;
    // With no match the loop does not run and the result is an empty list, unlike remove, which
    // reports itemNotFound.
    for (GList *entry = found.get(); entry; entry = entry->next) {
        // Borrowed from the list. One item that is still locked fails the whole search, so a
        // caller never mistakes a partial result for a full one.
        auto *item = static_cast<LibsecretItem *>(entry->data);
        // libsecret leaves an item locked when the keyring's unlock prompt was dismissed.
        if (secret_item_get_locked(item))
            throw KeychainError(KeychainError::userCanceled);
        const std::unique_ptr<SecretValue, SecretValueRelease> value(secret_item_get_secret(item));
        // An item deleted since the search has no secret any more.
        if (!value)
            continue;
        gsize length = 0;
        // The pointer belongs to the value and the length is explicit, so secrets containing zero
        // bytes are copied whole before the handle releases it.
        const gchar *bytes = secret_value_get(value.get(), &length);
        items.append({attributesOf(item), QByteArray(bytes, qsizetype(length))});
    }
    co_return items;
}

QCoro::Task<void> SecretServiceItems::create(
    QString label, SecretAttributes attributes, QByteArray secret, bool replace, CancellationToken token)
{
    // The proxy must outlive the calls below, which use it as a raw pointer.
    const ServiceHandle service = co_await connectService(token);
    // libsecret's store replaces an item with the same attributes: one that is there, locked or
    // not, is a duplicate unless it is to be replaced.
    if (!replace && co_await searchItems(service.get(), attributes, SECRET_SEARCH_ALL, token))
        throw KeychainError(KeychainError::duplicateItem);
    const AttributeTable table = attributeTable(attributes);
    // libsecret copies the bytes into its value. Passing the size keeps embedded zero bytes, and
    // the content type marks the secret as binary rather than text.
    const std::unique_ptr<SecretValue, SecretValueRelease> value(
        secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
    const QByteArray labelText = label.toUtf8();
    // Into the default collection, unlocked first (the keyring may prompt).
    const GLibResult result = co_await callGLib(
        [&](GAsyncReadyCallback ready, gpointer data) {
            secret_service_store(service.get(), nullptr, table.get(), SECRET_COLLECTION_DEFAULT, labelText.constData(),
                value.get(), nullptr, ready, data);
        },
        token);
    GError *error = nullptr;
    // Here the finish function returns a success flag, and the error is set only when that flag is
    // false.
    if (!secret_service_store_finish(service.get(), result.get(), &error))
        throw keychainError(error);
}

QCoro::Task<void> SecretServiceItems::remove(SecretAttributes attributes, CancellationToken token)
{
    const ServiceHandle service = co_await connectService(token);
    // Searched without UNLOCK or LOAD_SECRETS: deleting needs no secret, and finding the items
    // raises no prompt.
    const ItemList found = co_await searchItems(service.get(), std::move(attributes), SECRET_SEARCH_ALL, token);
    if (!found)
        throw KeychainError(KeychainError::itemNotFound);
    // Items are deleted one after another. A failure or cancellation ends the loop at that point:
    // if the second of three fails, the first is already gone and the third is untouched.
    for (GList *entry = found.get(); entry; entry = entry->next) {
        auto *item = static_cast<LibsecretItem *>(entry->data);
        // A locked item stays: the keyring refuses to delete it, in its own words.
        const GLibResult result = co_await callGLib(
            [item](GAsyncReadyCallback ready, gpointer data) { secret_item_delete(item, nullptr, ready, data); },
            token);
        GError *error = nullptr;
        if (!secret_item_delete_finish(item, result.get(), &error))
            throw keychainError(error);
    }
}
