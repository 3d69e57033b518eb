#pragma once

#include <dlfcn.h>

/** Opens a shared library at run time and binds its calls one by one, keeping count of any it
    lacks. The library stays open to the end of the program: GLib's types and threads cannot
    be unloaded. */
class LibraryBinder
{
public:
    explicit LibraryBinder (const char* soname)
        : handle (::dlopen (soname, RTLD_NOW | RTLD_LOCAL))
    {
    }

    /** False when the library is not on this system. */
    bool opened() const noexcept { return handle != nullptr; }

    /** Binds one call by its name; a missing one is null and spoils foundEveryCall(). */
    template <typename Call>
    void bind (Call& call, const char* name)
    {
        call = handle != nullptr ? reinterpret_cast<Call> (::dlsym (handle, name)) : nullptr;
        complete = complete && call != nullptr;
    }

    /** True once the library opened and every call bound so far was found. */
    bool foundEveryCall() const noexcept { return handle != nullptr && complete; }

    void* const handle;

private:
    bool complete = true;
};
