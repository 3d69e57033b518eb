#pragma once

// The item paths and their secrets are read through the part of libsecret that it marks as
// subject to change (see Keychain::load).
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

/** libsecret, and the few GLib calls that go with it, opened at first use instead of when the
    program starts: loading it and the libraries it needs takes longer than anything else
    before the window can show, and its first use is on a thread of its own (see
    Keychain::connectAhead). The program keeps it open to the end. */
struct SecretLibrary
{
    /** The library, opened on the first call (any thread, once); null when it cannot be
        opened or lacks a call, which counts as a store that cannot be reached. */
    static const SecretLibrary* get();

    void* handle = nullptr; // kept, though never closed: GLib's types and threads cannot be unloaded

    decltype (&secret_service_get_sync) serviceGetSync = nullptr;
    decltype (&secret_service_search_sync) serviceSearchSync = nullptr;
    decltype (&secret_service_search_for_dbus_paths_sync) serviceSearchForPathsSync = nullptr;
    decltype (&secret_service_get_secret_for_dbus_path_sync) serviceGetSecretForPathSync = nullptr;
    decltype (&secret_collection_for_alias_sync) collectionForAliasSync = nullptr;
    decltype (&secret_collection_get_locked) collectionGetLocked = nullptr;
    decltype (&secret_item_create_sync) itemCreateSync = nullptr;
    decltype (&secret_item_delete_sync) itemDeleteSync = nullptr;
    decltype (&secret_value_new) valueNew = nullptr;
    decltype (&secret_value_get) valueGet = nullptr;
    decltype (&secret_value_unref) valueUnref = nullptr;

    decltype (&g_object_unref) objectUnref = nullptr;
    decltype (&g_error_free) errorFree = nullptr;
    decltype (&g_strfreev) stringsFree = nullptr;
    decltype (&g_list_free_full) listFreeFull = nullptr;
    decltype (&g_hash_table_new) hashTableNew = nullptr;
    decltype (&g_hash_table_insert) hashTableInsert = nullptr;
    decltype (&g_hash_table_unref) hashTableUnref = nullptr;
    decltype (&g_str_hash) stringHash = nullptr;
    decltype (&g_str_equal) stringEqual = nullptr;
};
