#include "service/GioLibrary.h"

#include <dlfcn.h>
#include <memory>
#include <type_traits>

namespace
{
std::unique_ptr<GioLibrary> open()
{
    auto* handle = ::dlopen ("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;

    auto library = std::make_unique<GioLibrary>();
    bool complete = true;

    // The GLib and GObject calls come from the libraries GIO itself needs.
    const auto bind = [handle, &complete] (auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype (call)>> (::dlsym (handle, name));
        complete = complete && call != nullptr;
    };

    auto& l = *library;
    l.handle = handle;
    bind (l.busGetSync, "g_bus_get_sync");
    bind (l.connectionCallSync, "g_dbus_connection_call_sync");
    bind (l.variantNew, "g_variant_new");
    bind (l.variantUnref, "g_variant_unref");
    bind (l.cancellableNew, "g_cancellable_new");
    bind (l.cancellableCancel, "g_cancellable_cancel");
    bind (l.objectUnref, "g_object_unref");
    bind (l.errorFree, "g_error_free");

    return complete ? std::move (library) : nullptr;
}
} // namespace

const GioLibrary* GioLibrary::get()
{
    static const std::unique_ptr<GioLibrary> library = open();
    return library.get();
}
