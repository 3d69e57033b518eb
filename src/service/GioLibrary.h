#pragma once

#include <gio/gio.h>

/** GIO's D-Bus calls, opened at first use instead of when the program starts, as the secret
    store's library is (SecretLibrary): the one way this program speaks D-Bus itself. A
    desktop without GIO has none of the services reached through it. The program keeps it
    open to the end. */
struct GioLibrary
{
    /** The library, opened on the first call (any thread, once); null when it cannot be
        opened or lacks a call. */
    static const GioLibrary* get();

    void* handle = nullptr; // kept, though never closed: GLib's types and threads cannot be unloaded

    decltype (&g_bus_get_sync) busGetSync = nullptr;
    decltype (&g_dbus_connection_call_sync) connectionCallSync = nullptr;
    decltype (&g_variant_new) variantNew = nullptr;
    decltype (&g_variant_unref) variantUnref = nullptr;
    decltype (&g_cancellable_new) cancellableNew = nullptr;
    decltype (&g_cancellable_cancel) cancellableCancel = nullptr;
    decltype (&g_object_unref) objectUnref = nullptr;
    decltype (&g_error_free) errorFree = nullptr;
};
