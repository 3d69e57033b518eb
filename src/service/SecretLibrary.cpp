/*
 * Looks up libsecret's and GLib's functions by name and gathers their addresses in one table,
 * through which the keychain code calls them. The table is handed out complete or not at all, so
 * one null check covers every pointer in it.
 */
#include "service/SecretLibrary.h"

#include <dlfcn.h>
#include <memory>
#include <type_traits>

namespace
{
std::unique_ptr<SecretLibrary> open()
{
    auto* handle = ::dlopen ("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;

    auto library = std::make_unique<SecretLibrary>();
    bool complete = true;

    // The GLib calls come from the libraries libsecret itself needs.
    const auto bind = [handle, &complete] (auto& call, const char* name) {
        // The cast takes its type from the member passed in, so the compiler cannot notice a name
        // paired with the wrong member; the two must be kept matched by hand.
        call = reinterpret_cast<std::remove_reference_t<decltype (call)>> (::dlsym (handle, name));
        // Stays false after the first name not found, even when later ones resolve.
        complete = complete && call != nullptr;
    };

    auto& l = *library;
    l.handle = handle;
    bind (l.serviceGetSync, "secret_service_get_sync");
    bind (l.serviceSearchSync, "secret_service_search_sync");
    bind (l.serviceSearchForPathsSync, "secret_service_search_for_dbus_paths_sync");
    bind (l.serviceGetSecretForPathSync, "secret_service_get_secret_for_dbus_path_sync");
    bind (l.collectionForAliasSync, "secret_collection_for_alias_sync");
    bind (l.collectionGetLocked, "secret_collection_get_locked");
    bind (l.itemCreateSync, "secret_item_create_sync");
    bind (l.itemDeleteSync, "secret_item_delete_sync");
    bind (l.valueNew, "secret_value_new");
    bind (l.valueGet, "secret_value_get");
    bind (l.valueUnref, "secret_value_unref");
    bind (l.objectUnref, "g_object_unref");
    bind (l.errorFree, "g_error_free");
    bind (l.stringsFree, "g_strfreev");
    bind (l.listFreeFull, "g_list_free_full");
    bind (l.hashTableNew, "g_hash_table_new");
    bind (l.hashTableInsert, "g_hash_table_insert");
    bind (l.hashTableUnref, "g_hash_table_unref");
    bind (l.stringHash, "g_str_hash");
    bind (l.stringEqual, "g_str_equal");

    return complete ? std::move (library) : nullptr;
}
} // namespace

const SecretLibrary* SecretLibrary::get()
{
    // A null result is kept like any other: after a failed open, later calls return null without
    // trying again until the program restarts.
    static const std::unique_ptr<SecretLibrary> library = open();
    return library.get();
}
