#include "hub/DownloadOffer.h"

#include "core/Translations.h"
#include "hub/Version.h"
#include "installer/PackageAddress.h"
#include "installer/PackageSignature.h"

namespace
{
constexpr int checksumLength = 64;
} // namespace

DownloadOffer DownloadOffer::read (const juce::var& info,
                                   const Product& product,
                                   const juce::String& platform,
                                   const juce::String& serviceAddress,
                                   const juce::String& installedVersion)
{
    DownloadOffer offer;
    const auto refused = [&offer] (const juce::String& message) {
        offer.refusal = message;
        return offer;
    };

    offer.url = info["url"].toString();
    offer.sha256 = info["sha256"].toString();

    if (! PackageAddress::isAcceptable (offer.url, serviceAddress))
        return refused ("Adresse de téléchargement invalide."_u);

    if (offer.sha256.length() != checksumLength)
        return refused ("Le serveur n'a pas fourni de somme de contrôle : installation refusée."_u);

    // A manifest is fetched from where the package may be; one announced in any other form
    // is refused, since a signature can cover only what is read.
    const auto keys = vlm::PackageSignature::keysFor (vlm::PackageSignature::builtInTrust(), serviceAddress);
    auto& manifest = offer.manifest;
    if (! AnnouncedManifest::fromVar (info["manifest"], manifest))
        return refused (keys.isEmpty() ? "La liste des fichiers du paquet est invalide."_u : "La signature du paquet est invalide."_u);
    if (manifest.isAnnounced() && ! PackageAddress::isAcceptable (manifest.url, serviceAddress))
        return refused ("Adresse de téléchargement invalide."_u);
    manifest.isSigned = ! keys.isEmpty();

    // Outside answers may hold any number: one that is no byte count means none was announced.
    const auto announced = static_cast<double> (info.getProperty ("size", 0));
    offer.size = announced >= 1.0 && announced < 9.0e15 ? static_cast<juce::int64> (announced) : juce::int64 (0);

    // The registry records the version the service says it serves, not the one of the
    // catalogue the product was read from, which may be older than this answer. Where a key
    // speaks for this service, the statement it signed decides what is installed, and a
    // version that is no text or an empty one is no signed version at all.
    const auto& named = info["version"];
    auto& version = offer.version;
    version = product.version;
    if (named.isString() && (named.toString().isNotEmpty() || ! keys.isEmpty()))
        version = named.toString();
    else if (! named.isVoid() && ! keys.isEmpty())
        version = {};

    if (! keys.isEmpty())
    {
        const auto statement = vlm::PackageSignature::statement (product.id, version, platform, offer.size, offer.sha256, manifest.sha256);
        if (version.isEmpty() || ! vlm::PackageSignature::verify (statement, info["signature"].toString(), keys))
            return refused ("La signature du paquet est invalide."_u);

        // A genuine but older statement, replayed, must not take an update's place.
        if (vlm::isNewerVersion (installedVersion, version))
            return refused ("La signature du paquet est invalide."_u);
    }

    return offer;
}
