/*
 * Resolves libsecret's functions, and the GLib ones used beside them, into one read-only table
 * shared through get(). open() loads the library and binds each field by symbol name; a non-null
 * result means the table is complete.
 */
#include "service/SecretLibrary.h"

#include "service/LibraryBinder.h"

#include <memory>

namespace
{
std::unique_ptr<SecretLibrary> open()
{
    LibraryBinder binder ("libsecret-1.so.0");
    if (! binder.opened())
        return nullptr;

    auto library = std::make_unique<SecretLibrary>();
    auto& l = *library;
    // The binder does not close the library when it goes out of scope, so the bound pointers stay
    // valid.
    l.handle = binder.handle;

    // The GLib calls come from the libraries libsecret itself needs.
    const auto bind = [&binder] (auto& call, const char* name) { binder.bind (call, name); };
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
    // Handed to hashTableNew as callbacks, so keys match by their text, not their address.
    bind (l.stringHash, "g_str_hash");
    bind (l.stringEqual, "g_str_equal");

    return binder.foundEveryCall() ? std::move (library) : nullptr;
}
} // namespace

const SecretLibrary* SecretLibrary::get()
{
    // Threads arriving during the first call wait here until open() has finished.
    static const std::unique_ptr<SecretLibrary> library = open();
    return library.get();
}
