#include "installer/PackageDownload.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/Downloader.h"
#include "installer/Placement.h"
#include "installer/Recovery.h"

namespace
{
constexpr double downloadShare = 0.8;
} // namespace

juce::String PackageDownload::install (const juce::String& id,
                                       const juce::String& version,
                                       const juce::URL& url,
                                       juce::int64 expectedSize,
                                       const juce::String& checksum,
                                       const juce::Array<Installer::Item>& items,
                                       const Installer::Progress& progress,
                                       const std::atomic<bool>& cancel) const
{
    // One operation per product at a time, in this process and in any other instance.
    const vlm::FileLock operation (installer.operationLockFor (id), cancel);
    if (! operation.isLocked())
        return cancel ? "Annulé."_u : "Impossible de démarrer le téléchargement."_u;

    Recovery (installer).recoverInterruptedExcept (id);
    vlm::ensureFolder (installer.paths.downloads);

    const auto partial = partialFileFor (id, version);

    progress (0.0, "Téléchargement"_u);

    auto report = [&] (juce::int64 received, juce::int64 total) {
        const auto fraction = total > 0 ? static_cast<double> (received) * downloadShare / static_cast<double> (total) : 0.0;
        progress (juce::jmin (fraction, downloadShare), "Téléchargement"_u);
    };

    auto downloaded = Downloader::download (url.toString (true), partial, expectedSize, report, cancel);

    // Kept bytes that turn out not to be the start of this package: once more from nothing.
    if (downloaded.outcome == Downloader::Outcome::done && downloaded.resumed && ! downloaded.sha256.equalsIgnoreCase (checksum))
    {
        partial.deleteFile();
        downloaded = Downloader::download (url.toString (true), partial, expectedSize, report, cancel);
    }

    switch (downloaded.outcome)
    {
        case Downloader::Outcome::cancelled:
            return "Annulé."_u;
        case Downloader::Outcome::cannotWrite:
            partial.deleteFile();
            return "Impossible de démarrer le téléchargement."_u;
        case Downloader::Outcome::tooLarge:
            return "Le fichier téléchargé est incomplet."_u;
        case Downloader::Outcome::failed:
            return "Le téléchargement a échoué. Vérifie ta connexion et réessaie."_u;
        case Downloader::Outcome::done:
            break;
    }

    if (expectedSize > 0 && downloaded.size != expectedSize)
    {
        partial.deleteFile();
        return "Le fichier téléchargé est incomplet."_u;
    }

    // Hashed as it arrived: verifying it again would read the whole package a second time.
    auto result = Placement (installer).installPackage (id, version, partial, checksum, items, progress, cancel, downloaded.sha256);
    partial.deleteFile();
    return result;
}

juce::File PackageDownload::partialFileFor (const juce::String& id, const juce::String& version) const
{
    // Both come from the catalogue: as hexadecimal they can name nothing but this file.
    return installer.paths.downloads.getChildFile (Installer::fileTagFor (id) + "." + Installer::fileTagFor (version) + ".part");
}
