#include "installer/PackageDownload.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/Sha256.h"
#include "installer/StreamedUnpack.h"

PackageDownload::PackageDownload (const DiskLayout& layoutToUse,
                                  const ManagedFolders& foldersToUse,
                                  const Placement& placementToUse,
                                  const PackagePatch& patcherToUse,
                                  const Recovery& recoveryToUse,
                                  const SpaceCheck& spaceToUse)
    : layout (layoutToUse), folders (foldersToUse), placement (placementToUse), patcher (patcherToUse), recovery (recoveryToUse), space (spaceToUse)
{
}

juce::String PackageDownload::phaseLabel()
{
    return "Téléchargement"_u;
}

juce::String PackageDownload::install (const juce::String& id,
                                       const juce::String& version,
                                       const juce::String& address,
                                       juce::int64 expectedSize,
                                       const juce::String& checksum,
                                       const juce::Array<InstallItem>& items,
                                       const InstallProgress& progress,
                                       const std::atomic<bool>& cancel,
                                       juce::int64 installedSize,
                                       const TransferProgress& transfer,
                                       DownloadHold* hold,
                                       const AnnouncedManifest& manifest,
                                       InstallPatch* patch) const
{
    // One operation per product at a time, in this process and in any other instance.
    const vlm::FileLock operation (layout.operationLockFor (id), cancel);
    if (! operation.isLocked())
        return cancel ? "Annulé."_u : "Impossible de démarrer le téléchargement."_u;

    recovery.recoverInterruptedExcept (id);
    vlm::ensureFolder (layout.workFolder());

    // One partial download per product: bytes of another version will never be resumed.
    const auto partial = layout.partialDownloadFor (id, version);
    const auto validator = DiskLayout::validatorFor (partial);
    for (const auto& other : layout.partialDownloadsOf (id))
        if (other != partial && other != validator)
            other.deleteFile();

    // The validator names the answer the partial file began with: it goes with the file.
    const auto discardPartial = [&partial, &validator] {
        partial.deleteFile();
        validator.deleteFile();
    };

    // The announced manifest comes first: one that fails its checks leaves the package unfetched.
    PackageManifest announced;
    if (manifest.isAnnounced())
    {
        const auto folder = layout.newUnpackingFolderFor (id);
        vlm::ensureFolder (folder);
        auto refused = manifest.fetch (DiskLayout::announcedManifestIn (folder), cancel, announced, hold);
        vlm::removeItem (folder);
        if (refused.isNotEmpty())
            return refused;

        // With what the installed version kept, only the entries that differ may come.
        if (auto patched = patcher.install (id, version, address, expectedSize, items, announced, progress, transfer, cancel, hold, patch); patched.has_value())
            return *patched;
    }

    // Nothing starts where it could not end: a kept partial download counts as done, and a
    // size the service or the catalogue did not give counts as nothing (what is known is all
    // that can be asked for).
    juce::Array<juce::File> destinations;
    for (const auto& item : items)
        destinations.addIfNotAlreadyThere (folders.destinationFor (item.to));
    const auto kept = juce::jmax (juce::int64 (0), partial.getSize());
    const auto left = expectedSize > 0 ? juce::jmax (juce::int64 (0), expectedSize - kept) : juce::int64 (0);
    if (auto shortOfSpace = space.check (layout.workFolder(), destinations, left, installedSize); shortOfSpace.isNotEmpty())
        return shortOfSpace;

    const auto label = phaseLabel();
    auto report = [&] (juce::int64 received, juce::int64 total) {
        // The share of the package's bytes, so the percentage says how much of it is here.
        const auto share = total > 0 ? static_cast<double> (received) / static_cast<double> (total) : 0.0;
        if (transfer != nullptr)
            transfer (received, total);
        progress (juce::jlimit (0.0, 1.0, share), label);
    };

    // The transfer's first figures come with the download's first look: its kept bytes then
    // count as done, not as speed.
    progress (0.0, label);

    auto arrived = fetch (id, address, partial, expectedSize, items, report, cancel);

    // Kept bytes that turn out not to be the start of this package: once more from nothing.
    if (arrived.download.outcome == Downloader::Outcome::done && arrived.download.resumed && ! arrived.sha256.equalsIgnoreCase (checksum))
    {
        vlm::removeItem (arrived.early.folder);
        discardPartial();
        arrived = fetch (id, address, partial, expectedSize, items, report, cancel);
    }

    // A download that did not end whole has nothing unpacked worth keeping.
    const auto& downloaded = arrived.download;
    if (downloaded.outcome != Downloader::Outcome::done)
    {
        vlm::removeItem (arrived.early.folder);
        arrived.early = {};
    }
    arrived.early.packageIsDownload = true;
    const auto& early = arrived.early;

    // A partial file that cannot be written is of no use to a later attempt.
    if (downloaded.outcome == Downloader::Outcome::cannotWrite)
        discardPartial();
    if (auto stopped = stoppedMessage (downloaded, hold); stopped.isNotEmpty())
        return stopped;

    if (expectedSize > 0 && downloaded.size != expectedSize)
    {
        vlm::removeItem (early.folder);
        discardPartial();
        return "Le fichier téléchargé est incomplet."_u;
    }

    // Hashed as it arrived: verifying it again would read the whole package a second time.
    auto result = placement.installPackage (id, version, partial, checksum, items, progress, cancel, arrived.sha256, early, manifest.isAnnounced() ? &announced : nullptr);

    // Stopped before the placement, the verified package stays for the next install to use.
    if (result.isEmpty() || ! cancel)
        discardPartial();
    return result;
}

PackageDownload::Arrived PackageDownload::fetch (const juce::String& id,
                                                 const juce::String& address,
                                                 const juce::File& partial,
                                                 juce::int64 expectedSize,
                                                 const juce::Array<InstallItem>& items,
                                                 const Downloader::Progress& report,
                                                 const std::atomic<bool>& cancel) const
{
    Arrived arrived {};

    // Without an announced size there is no bound on what it may unpack to: the whole file
    // is unpacked once it is there.
    if (expectedSize <= 0)
    {
        arrived.download = Downloader::download (address, partial, expectedSize, report, cancel);
        arrived.sha256 = arrived.download.sha256;
        return arrived;
    }

    arrived.early.folder = layout.newUnpackingFolderFor (id);
    vlm::ensureFolder (arrived.early.folder);

    const auto writeback = placement.unpackedDataStays (items);
    vlm::StreamedUnpack unpack (partial, arrived.early.folder, Placement::unpackLimitFor (expectedSize), cancel, writeback);
    arrived.download = Downloader::download (address, partial, expectedSize, report, cancel, Downloader::Limits(), [&unpack] (juce::int64 written) {
        unpack.bytesWritten (written);
    });

    const bool whole = arrived.download.outcome == Downloader::Outcome::done;
    unpack.downloadEnded (whole ? arrived.download.size : -1, Placement::unpackTimeoutMs);
    const auto unpacked = unpack.finish();

    using Outcome = vlm::StreamedUnpack::Outcome;
    arrived.early.whole = unpacked.outcome == Outcome::whole;
    arrived.early.refused = unpacked.outcome == Outcome::refused;
    arrived.early.manifest = unpacked.manifest;

    // Read again only when the stream could not hash it (the file started over mid-way).
    arrived.sha256 = unpacked.sha256.isNotEmpty() || ! whole ? unpacked.sha256 : vlm::sha256OfFile (partial);
    return arrived;
}

bool PackageDownload::discardPartialFiles (const juce::String& id) const
{
    // An operation on the product elsewhere may be writing one of them.
    const auto operation = vlm::FileLock::tryLock (layout.operationLockFor (id));
    if (operation == nullptr)
        return false;

    bool removed = true;
    for (const auto& partial : layout.partialDownloadsOf (id))
        removed = partial.deleteFile() && removed;
    return removed;
}

juce::String PackageDownload::stoppedMessage (const Downloader::Result& downloaded, DownloadHold* hold)
{
    switch (downloaded.outcome)
    {
        case Downloader::Outcome::cancelled:
            return "Annulé."_u;
        case Downloader::Outcome::cannotWrite:
            return "Impossible de démarrer le téléchargement."_u;
        case Downloader::Outcome::tooLarge:
            return "Le fichier téléchargé est incomplet."_u;
        case Downloader::Outcome::busy:
            if (hold != nullptr)
                *hold = { DownloadHold::Reason::hostBusy, downloaded.retryAfterMs };
            return "Le téléchargement a échoué. Vérifie ta connexion et réessaie."_u;
        case Downloader::Outcome::connectionLost:
            if (hold != nullptr)
                *hold = { DownloadHold::Reason::connectionLost, -1 };
            return "Le téléchargement a échoué. Vérifie ta connexion et réessaie."_u;
        case Downloader::Outcome::failed:
            return "Le téléchargement a échoué. Vérifie ta connexion et réessaie."_u;
        case Downloader::Outcome::done:
            break;
    }
    return {};
}
