#include "service/Keychain.h"

// On Linux the desktop's Secret Service stands in for the keychain, through libsecret.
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
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
        };
        return &s;
    }

    /** Owns a GError and frees it, whatever the outcome. */
    struct ErrorHolder
    {
        GError* error = nullptr;
        ~ErrorHolder() { if (error != nullptr) g_error_free (error); }
    };

    void clear (const juce::String& account)
    {
        ErrorHolder e;
        secret_password_clear_sync (schema(), nullptr, &e.error,
                                    "service", VLM_BUNDLE_ID,
                                    "account", account.toRawUTF8(),
                                    nullptr);
    }
} // namespace

bool Keychain::save (const juce::String& account, const juce::String& value)
{
    clear (account);

    ErrorHolder e;
    const auto label = juce::String ("VLM Vavezi (") + account + ")";
    const bool stored = secret_password_store_sync (schema(), SECRET_COLLECTION_DEFAULT,
                                                    label.toRawUTF8(), value.toRawUTF8(),
                                                    nullptr, &e.error,
                                                    "service", VLM_BUNDLE_ID,
                                                    "account", account.toRawUTF8(),
                                                    nullptr);
    return stored && e.error == nullptr;
}

juce::String Keychain::load (const juce::String& account)
{
    ErrorHolder e;
    gchar* secret = secret_password_lookup_sync (schema(), nullptr, &e.error,
                                                 "service", VLM_BUNDLE_ID,
                                                 "account", account.toRawUTF8(),
                                                 nullptr);
    if (secret == nullptr)
        return {};

    const auto value = juce::String::fromUTF8 (secret);
    secret_password_free (secret);
    return value;
}

void Keychain::remove (const juce::String& account)
{
    clear (account);
}
