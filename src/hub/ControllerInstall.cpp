#include "hub/Controller.h"

#include "installer/PackageSignature.h"

namespace
{
constexpr int checksumLength = 64;

/** True when the address is HTTPS, or lies below the service's own address. Only a path,
        query or nothing may follow the base, so "http://host:80" does not vouch for
        "http://host:8080" or "http://host:80.example.net". */
bool acceptablePackageAddress (const juce::String& url, const juce::String& base)
{
    if (url.startsWith ("https://"))
        return true;

    if (base.isEmpty() || ! url.startsWith (base))
        return false;

    const auto next = url[base.length()];
    return base.endsWithChar ('/') || next == 0 || next == '/' || next == '?';
}
} // namespace

void Controller::install (const Product& product)
{
    {
        const juce::ScopedLock sl (lock);

        auto& flag = cancelFlags[product.id];
        if (flag == nullptr)
            flag = std::make_unique<std::atomic<bool>> (false);
        *flag = false;

        auto& j = jobs[product.id];
        if (j.running)
            return;

        j = { "Préparation"_u, 0.0, true, {} };
    }

    run ([this, product] { installTask (product); });
}

void Controller::endJob (const juce::String& productId, const juce::String& message)
{
    setJob (productId, [&message] (Job& j) { j = { {}, 0.0, false, message }; });
    markChanged();
}

void Controller::installTask (const Product& product)
{
    const auto reply = api.get ("/v1/download/" + product.id + "/" + platform());

    if (! reply.ok())
        return endJob (product.id, messageFor (reply.error));

    const auto url = reply.json["url"].toString();
    const auto sha256 = reply.json["sha256"].toString();

    if (! acceptablePackageAddress (url, api.baseAddress()))
        return endJob (product.id, "Adresse de téléchargement invalide."_u);

    if (sha256.length() != checksumLength)
        return endJob (product.id, "Le serveur n'a pas fourni de somme de contrôle : installation refusée."_u);

    const std::atomic<bool>* cancelFlag = nullptr;
    {
        const juce::ScopedLock sl (lock);
        cancelFlag = cancelFlags[product.id].get();
    }

    // Outside answers may hold any number: one that is no byte count means none was announced.
    const auto announced = static_cast<double> (reply.json.getProperty ("size", 0));
    const auto size = announced >= 1.0 && announced < 9.0e15 ? static_cast<juce::int64> (announced) : juce::int64 (0);

    // Where a key speaks for this service, the statement it signed decides what is installed,
    // and the version it names is the one the registry records.
    auto version = product.version;
    if (const auto keys = vlm::PackageSignature::keysFor (vlm::PackageSignature::builtInTrust(), serviceAddress()); ! keys.isEmpty())
    {
        const auto named = reply.json["version"];
        if (named.isString())
            version = named.toString();
        else if (! named.isVoid())
            version = {};

        const auto statement = vlm::PackageSignature::statement (product.id, version, platform(), size, sha256);
        if (version.isEmpty() || ! vlm::PackageSignature::verify (statement, reply.json["signature"].toString(), keys))
            return endJob (product.id, "La signature du paquet est invalide."_u);

        // A genuine but older statement, replayed, must not take an update's place.
        if (isNewer (installer.installedVersion (product.id), version))
            return endJob (product.id, "La signature du paquet est invalide."_u);
    }

    auto progress = [this, id = product.id] (double fraction, const juce::String& label) {
        setJob (id, [&] (Job& j) {
            j.progress = fraction;
            j.phase = label;
        });
    };

    const auto outcome = installer.install (product.id, version, juce::URL (url), size, sha256, product.items, progress, *cancelFlag);

    // The card's new state and the end of its job show together.
    reloadInstalled();
    endJob (product.id, outcome);
}

void Controller::cancel (const Product& product)
{
    const juce::ScopedLock sl (lock);
    if (const auto found = cancelFlags.find (product.id); found != cancelFlags.end())
        *found->second = true;
}

void Controller::uninstall (const Product& product)
{
    {
        const juce::ScopedLock sl (lock);

        // Like an install, one at a time per product: a second press while the first waits
        // for the administrator's password must not queue a second removal.
        auto& j = jobs[product.id];
        if (j.running)
            return;

        j = { "Désinstallation"_u, 0.0, true, {} };
    }

    run ([this, id = product.id] {
        const auto outcome = installer.uninstall (id);
        reloadInstalled();
        endJob (id, outcome);
    });
}

void Controller::revealInstalled (const Product& product) const
{
    juce::File file;
    {
        const juce::ScopedLock sl (lock);
        if (const auto* entry = installed != nullptr ? installed->find (product.id) : nullptr)
            file = entry->firstFile;
    }

    if (file.exists() && showFolder != nullptr)
        showFolder (file.isDirectory() ? file : file.getParentDirectory());
}
