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
                                       const juce::String& address,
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

    // One partial download per product: bytes of another version will never be resumed.
    const auto partial = partialFileFor (id, version);
    for (const auto& other : partialFilesOf (id))
        if (other != partial)
            other.deleteFile();

    progress (0.0, "Téléchargement"_u);

    auto report = [&] (juce::int64 received, juce::int64 total) {
        const auto fraction = total > 0 ? static_cast<double> (received) * downloadShare / static_cast<double> (total) : 0.0;
        progress (juce::jmin (fraction, downloadShare), "Téléchargement"_u);
    };

    auto downloaded = Downloader::download (address, partial, expectedSize, report, cancel);

    // Kept bytes that turn out not to be the start of this package: once more from nothing.
    if (downloaded.outcome == Downloader::Outcome::done && downloaded.resumed && ! downloaded.sha256.equalsIgnoreCase (checksum))
    {
        partial.deleteFile();
        downloaded = Downloader::download (address, partial, expectedSize, report, cancel);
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

    // Stopped before the placement, the verified package stays for the next install to use.
    if (result.isEmpty() || ! cancel)
        partial.deleteFile();
    return result;
}

juce::Array<juce::File> PackageDownload::partialFilesOf (const juce::String& id) const
{
    // Tags are hexadecimal, without dots: "<tag>." begins this product's files only.
    juce::Array<juce::File> found;
    juce::StringArray names;
    const auto start = Installer::fileTagFor (id) + ".";
    if (vlm::listFolder (installer.paths.downloads, names))
        for (const auto& name : names)
            if (name.startsWith (start) && name.endsWith (".part"))
                found.add (installer.paths.downloads.getChildFile (name));
    return found;
}

bool PackageDownload::discardPartialFiles (const juce::String& id) const
{
    // An operation on the product elsewhere may be writing one of them.
    const auto operation = vlm::FileLock::tryLock (installer.operationLockFor (id));
    if (operation == nullptr)
        return false;

    bool removed = true;
    for (const auto& partial : partialFilesOf (id))
        removed = partial.deleteFile() && removed;
    return removed;
}

juce::File PackageDownload::partialFileFor (const juce::String& id, const juce::String& version) const
{
    // Both come from the catalogue: as hexadecimal they can name nothing but this file.
    return installer.paths.downloads.getChildFile (Installer::fileTagFor (id) + "." + Installer::fileTagFor (version) + ".part");
}
