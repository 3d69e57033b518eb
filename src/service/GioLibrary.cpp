/*
 * Fills a table of function pointers from GIO at run time, all or nothing, so one null check on
 * get() covers each field.
 */
#include "service/GioLibrary.h"

#include "service/LibraryBinder.h"

#include <memory>

namespace
{
std::unique_ptr<GioLibrary> open()
{
    LibraryBinder binder ("libgio-2.0.so.0");
    if (! binder.opened())
        return nullptr;

    auto library = std::make_unique<GioLibrary>();
    auto& l = *library;
    l.handle = binder.handle;

    // The GLib and GObject calls come from the libraries GIO itself needs.
    const auto bind = [&binder] (auto& call, const char* name) { binder.bind (call, name); };
    bind (l.busGetSync, "g_bus_get_sync");
    bind (l.connectionCallSync, "g_dbus_connection_call_sync");
    bind (l.variantNew, "g_variant_new");
    bind (l.variantUnref, "g_variant_unref");
    bind (l.cancellableNew, "g_cancellable_new");
    bind (l.cancellableCancel, "g_cancellable_cancel");
    bind (l.objectUnref, "g_object_unref");
    bind (l.errorFree, "g_error_free");

    // One missing symbol discards the whole table, even if the other seven were found.
    return binder.foundEveryCall() ? std::move (library) : nullptr;
}
} // namespace

const GioLibrary* GioLibrary::get()
{
    // A failed open is kept too: later calls return null without trying again.
    static const std::unique_ptr<GioLibrary> library = open();
    return library.get();
}
