#include "service/Keychain.h"

// On Linux the desktop's Secret Service stands in for the keychain, through libsecret.
// Nothing here may prompt: a store that is locked, or has no default collection yet,
// counts as unreachable, as a locked keychain does. libsecret is opened on first use.
#include "service/SecretLibrary.h"

#include <future>
#include <mutex>

namespace
{
/** Set whenever a store was reached: every GLib object below comes from one. */
const SecretLibrary& library()
{
    return *SecretLibrary::get();
}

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
            library().objectUnref (p);
    }
};

struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error != nullptr)
            library().errorFree (error);
    }
};

/** Owns a list of item paths. */
struct Paths
{
    gchar** p = nullptr;
    ~Paths()
    {
        if (p != nullptr)
            library().stringsFree (p);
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

/** libsecret keeps the first connection made and hands it to every later call. */
SecretService* connect()
{
    if (! sessionBusExists())
        return nullptr;

    const auto* library = SecretLibrary::get();
    if (library == nullptr)
        return nullptr;

    ErrorHolder e;
    return library->serviceGetSync (SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error);
}

std::mutex aheadLock;
std::shared_future<void> connectionAhead; // guarded by aheadLock

SecretService* service()
{
    std::shared_future<void> pending;
    {
        const std::lock_guard<std::mutex> l (aheadLock);
        pending = connectionAhead;
    }

    if (pending.valid())
        pending.wait();

    return connect();
}

struct Attributes
{
    explicit Attributes (const juce::String& account)
        : accountName (account.toStdString())
    {
        library().hashTableInsert (table, const_cast<char*> ("service"), const_cast<char*> (VLM_BUNDLE_ID));
        library().hashTableInsert (table, const_cast<char*> ("account"), const_cast<char*> (accountName.c_str()));
    }

    ~Attributes() { library().hashTableUnref (table); }

    std::string accountName;
    GHashTable* table = library().hashTableNew (library().stringHash, library().stringEqual);
};

/** The account's items, found without unlocking anything. */
struct Items
{
    Items (SecretService* s, const juce::String& account)
    {
        const Attributes attributes (account);
        ErrorHolder e;
        list = library().serviceSearchSync (s, schema(), attributes.table, SECRET_SEARCH_ALL, nullptr, &e.error);
    }

    ~Items() { library().listFreeFull (list, library().objectUnref); }

    GList* list = nullptr;
};

void clear (SecretService* s, const juce::String& account)
{
    const Items items (s, account);
    for (auto* i = items.list; i != nullptr; i = i->next)
    {
        ErrorHolder e;
        library().itemDeleteSync (static_cast<SecretItem*> (i->data), nullptr, &e.error);
    }
}
} // namespace

void Keychain::connectAhead()
{
    const std::lock_guard<std::mutex> l (aheadLock);
    if (connectionAhead.valid())
        return;

    connectionAhead = std::async (std::launch::async, [] {
                          if (auto* s = connect())
                              library().objectUnref (s);
                      }).share();
}

bool Keychain::save (const juce::String& account, const juce::String& value)
{
    const Owned<SecretService> s { service() };
    if (s.p == nullptr)
        return false;

    clear (s.p, account);

    ErrorHolder collectionError;
    const Owned<SecretCollection> collection { library().collectionForAliasSync (s.p, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &collectionError.error) };
    if (collection.p == nullptr || library().collectionGetLocked (collection.p))
        return false;

    const auto bytes = value.toStdString();
    auto* secret = library().valueNew (bytes.c_str(), static_cast<gssize> (bytes.size()), "text/plain");
    const Attributes attributes (account);
    const auto label = (juce::String ("VLM Vavezi (") + account + ")").toStdString();

    ErrorHolder e;
    const Owned<SecretItem> item { library().itemCreateSync (collection.p, schema(), attributes.table, label.c_str(), secret, SECRET_ITEM_CREATE_REPLACE, nullptr, &e.error) };
    library().valueUnref (secret);
    return item.p != nullptr && e.error == nullptr;
}

juce::String Keychain::load (const juce::String& account)
{
    const Owned<SecretService> s { service() };
    if (s.p == nullptr)
        return {};

    // Paths rather than item objects: an item object first asks the store for its properties,
    // a round trip per item, and this read stands between the start and the products.
    const Attributes attributes (account);
    Paths unlocked, locked;
    ErrorHolder searchError;
    if (! library().serviceSearchForPathsSync (s.p, schema(), attributes.table, nullptr, &unlocked.p, &locked.p, &searchError.error)
        || unlocked.p == nullptr)
        return {};

    for (auto** path = unlocked.p; *path != nullptr; ++path)
    {
        ErrorHolder e;
        if (auto* secret = library().serviceGetSecretForPathSync (s.p, *path, nullptr, &e.error))
        {
            gsize length = 0;
            const auto* text = library().valueGet (secret, &length);
            auto value = juce::String::fromUTF8 (text, static_cast<int> (length));
            library().valueUnref (secret);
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
