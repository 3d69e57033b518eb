#include "service/Keychain.h"

// On Linux the desktop's Secret Service stands in for the keychain, through libsecret.
// Nothing here may prompt: a store that is locked, or has no default collection yet,
// counts as unreachable, as a locked keychain does.
#include <libsecret/secret.h>

namespace
{
const SecretSchema* schema()
{
    static const SecretSchema s {
        VLM_BUNDLE_ID ".Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr
    };
    return &s;
}

/** Owns one GObject reference, or a GError, and lets go of it whatever happens. */
template <typename Type>
struct Owned
{
    Type* p = nullptr;
    ~Owned()
    {
        if (p != nullptr)
            g_object_unref (p);
    }
};

struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error != nullptr)
            g_error_free (error);
    }
};

/** Is there a session bus to ask? Without one, GLib would start a bus of its own for
        the program, which then outlives it; better to count the store as unreachable. */
bool sessionBusExists()
{
    if (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty())
        return true;

    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    return runtime.isNotEmpty() && juce::File (runtime).getChildFile ("bus").exists();
}

SecretService* service()
{
    if (! sessionBusExists())
        return nullptr;

    ErrorHolder e;
    return secret_service_get_sync (SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error);
}

struct Attributes
{
    explicit Attributes (const juce::String& account)
        : accountName (account.toStdString())
    {
        g_hash_table_insert (table, const_cast<char*> ("service"), const_cast<char*> (VLM_BUNDLE_ID));
        g_hash_table_insert (table, const_cast<char*> ("account"), const_cast<char*> (accountName.c_str()));
    }

    ~Attributes() { g_hash_table_unref (table); }

    std::string accountName;
    GHashTable* table = g_hash_table_new (g_str_hash, g_str_equal);
};

/** The account's items that can be read without unlocking anything. */
struct Items
{
    Items (SecretService* s, const juce::String& account)
    {
        const Attributes attributes (account);
        ErrorHolder e;
        list = secret_service_search_sync (s, schema(), attributes.table, static_cast<SecretSearchFlags> (SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &e.error);
    }

    ~Items() { g_list_free_full (list, g_object_unref); }

    GList* list = nullptr;
};

void clear (SecretService* s, const juce::String& account)
{
    const Items items (s, account);
    for (auto* i = items.list; i != nullptr; i = i->next)
    {
        ErrorHolder e;
        secret_item_delete_sync (SECRET_ITEM (i->data), nullptr, &e.error);
    }
}
} // namespace

bool Keychain::save (const juce::String& account, const juce::String& value)
{
    const Owned<SecretService> s { service() };
    if (s.p == nullptr)
        return false;

    clear (s.p, account);

    ErrorHolder collectionError;
    const Owned<SecretCollection> collection { secret_collection_for_alias_sync (s.p, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &collectionError.error) };
    if (collection.p == nullptr || secret_collection_get_locked (collection.p))
        return false;

    const auto bytes = value.toStdString();
    auto* secret = secret_value_new (bytes.c_str(), static_cast<gssize> (bytes.size()), "text/plain");
    const Attributes attributes (account);
    const auto label = (juce::String ("VLM Vavezi (") + account + ")").toStdString();

    ErrorHolder e;
    const Owned<SecretItem> item { secret_item_create_sync (collection.p, schema(), attributes.table, label.c_str(), secret, SECRET_ITEM_CREATE_REPLACE, nullptr, &e.error) };
    secret_value_unref (secret);
    return item.p != nullptr && e.error == nullptr;
}

juce::String Keychain::load (const juce::String& account)
{
    const Owned<SecretService> s { service() };
    if (s.p == nullptr)
        return {};

    const Items items (s.p, account);
    for (auto* i = items.list; i != nullptr; i = i->next)
    {
        auto* item = SECRET_ITEM (i->data);
        if (secret_item_get_locked (item))
            continue;

        if (auto* secret = secret_item_get_secret (item))
        {
            gsize length = 0;
            const auto* text = secret_value_get (secret, &length);
            auto value = juce::String::fromUTF8 (text, static_cast<int> (length));
            secret_value_unref (secret);
            return value;
        }
    }

    return {};
}

void Keychain::remove (const juce::String& account)
{
    const Owned<SecretService> s { service() };
    if (s.p != nullptr)
        clear (s.p, account);
}
