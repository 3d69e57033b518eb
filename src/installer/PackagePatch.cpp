/*
 * Brings an installed product to the announced version by fetching the package entries that differ
 * instead of the whole package. install() compares the registry's record and kept manifest with
 * the announced one through PatchPlan, has RangedEntries write the changed entries into a staging
 * folder, then hands plan and folder to the placement. Its result has three meanings for
 * PackageDownload: no value, go on to the whole package; an empty string, installed; other text,
 * the message to end with. PackageDownload holds the product's operation lock during the call.
 */
#include "installer/PackagePatch.h"

#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/PackageDownload.h"
#include "installer/RangedEntries.h"

namespace
{
/** What a ranged fetch's end means for the install: empty, go on and place what came; no
    value, install the whole package instead; otherwise the message it ends with. A repair
    cannot take another package for the one installed, and what it fetched must be right. */
std::optional<juce::String> endingOf (const RangedEntries::Result& fetched, bool repairing, DownloadHold* hold)
{
    // Carries the retry delay along because stoppedMessage copies it into hold when the host is
    // busy: a delay of 5000 ms ends up there as 5000.
    const auto asDownload = [&fetched, hold] (Downloader::Outcome stopped) {
        Downloader::Result result;
        result.outcome = stopped;
        result.retryAfterMs = fetched.retryAfterMs;
        return PackageDownload::stoppedMessage (result, hold);
    };

    using Outcome = RangedEntries::Outcome;
    switch (fetched.outcome)
    {
        case Outcome::fetched:
            break;
        case Outcome::ignoresRanges:
        case Outcome::tooMuch:
            return std::nullopt;
        case Outcome::packageChanged:
            if (repairing)
                return "Le paquet a changé sur le serveur pendant la réparation. Réessaie."_u;
            return std::nullopt;
        case Outcome::entryFailed:
            if (repairing)
                return "Le fichier téléchargé est endommagé."_u;
            return std::nullopt;
        // Ends an update as well as a repair: unlike the cases above, this one never leads to the
        // whole package.
        case Outcome::directoryDisagrees:
            return "Le fichier téléchargé est endommagé."_u;
        case Outcome::badAnswer:
            return "Le fichier téléchargé est incomplet."_u;
        // A transfer that stopped ends as a download that stopped the same way does.
        case Outcome::cancelled:
            return asDownload (Downloader::Outcome::cancelled);
        case Outcome::busy:
            return asDownload (Downloader::Outcome::busy);
        case Outcome::connectionLost:
            return asDownload (Downloader::Outcome::connectionLost);
        case Outcome::failed:
            return asDownload (Downloader::Outcome::failed);
        case Outcome::cannotWrite:
            return asDownload (Downloader::Outcome::cannotWrite);
    }
    // Reached only after a complete fetch. The empty string is a value, which the caller tells
    // apart from std::nullopt.
    return juce::String();
}
} // namespace

PackagePatch::PackagePatch (const DiskLayout& layoutToUse,
                            const ManagedFolders& foldersToUse,
                            const Registry& registryToUse,
                            const PatchPlacement& placementToUse,
                            const SpaceCheck& spaceToUse)
    : layout (layoutToUse), folders (foldersToUse), registry (registryToUse), placement (placementToUse), space (spaceToUse)
{
}

juce::String PackagePatch::repairPhase()
{
    return "Réparation"_u;
}

std::optional<juce::String> PackagePatch::install (const juce::String& id,
                                                   const juce::String& version,
                                                   const juce::String& address,
                                                   juce::int64 packageSize,
                                                   const juce::Array<InstallItem>& items,
                                                   const PackageManifest& announced,
                                                   const InstallProgress& progress,
                                                   const TransferProgress& transfer,
                                                   const std::atomic<bool>& cancel,
                                                   DownloadHold* hold,
                                                   InstallPatch* patch) const
{
    const auto recorded = Registry::entryOf (registry.read(), id);
    const auto kept = registry.keptManifest (id);
    // Without a package size, a kept manifest and a registry entry there is nothing to compare
    // against. Nothing has been written yet, so leaving here needs no cleanup.
    if (packageSize <= 0 || kept.isVoid() || ! recorded.isObject())
        return std::nullopt;

    // What is missing or of the wrong size now is fetched too, whatever the versions say.
    auto suspect = patch != nullptr ? patch->suspectFiles : juce::StringArray();
    // Runs under the operation lock PackageDownload::install took. Its findings join the files the
    // caller already suspects, and the plan gets both.
    const auto found = InstalledCheck (layout, registry).quickWhileLocked (id);
    suspect.addArray (found.missing);
    suspect.addArray (found.damaged);

    const auto plan = PatchPlan::make (announced, items, version, recorded, kept, folders, suspect);
    if (! plan.possible)
        return std::nullopt;

    // The same version again is a repair; anything else is an update.
    const bool repairing = recorded["version"].toString() == version;
    const auto label = repairing ? repairPhase() : PackageDownload::phaseLabel();
    progress (0.0, label);

    juce::Array<juce::File> destinations;
    for (const auto& item : items)
        destinations.addIfNotAlreadyThere (folders.destinationFor (item.to));
    // These two sizes stand where PackageDownload passes the bytes left to download and the
    // installed size. Here both are the changed bytes: with 3 MB changed in a 200 MB package, the
    // check is asked about 3 MB and 3 MB.
    if (auto shortOfSpace = space.check (layout.workFolder(), destinations, plan.changedBytes, plan.changedBytes); shortOfSpace.isNotEmpty())
        return shortOfSpace;

    // Made only after the space check. Each return between here and the placement must remove this
    // folder first.
    const auto staged = layout.newUnpackingFolderFor (id);
    vlm::ensureFolder (staged);

    RangedEntries::Result fetched;
    if (! plan.changes.empty())
    {
        RangedEntries::Request request;
        request.url = address;
        request.packageSize = packageSize;
        request.manifest = &announced;
        request.wanted = plan.packagePaths();
        request.into = staged;
        request.maxShare = maxShareOfPackage;

        fetched = RangedEntries::fetch (
            request,
            [&] (juce::int64 received, juce::int64 planned) {
            // A repair reports its share through progress alone, so the transfer callback stays
            // silent for it.
            if (transfer != nullptr && ! repairing)
                transfer (received, planned);
            // 50 of 200 planned bytes give 0.25. A plan of zero bytes gives 0.0 instead of a
            // division by zero.
            progress (planned > 0 ? juce::jlimit (0.0, 1.0, static_cast<double> (received) / static_cast<double> (planned)) : 0.0, label);
            },
            cancel);
        // Recorded before the outcome is judged, so bytes spent on a fetch that failed or gave way
        // to the whole package are still reported.
        if (patch != nullptr)
            patch->rangeBytes = fetched.bytesReceived;
    }
    else
    {
        // With nothing to fetch, the outcome is set by hand so that endingOf lets the placement
        // run, still with an empty staging folder.
        fetched.outcome = RangedEntries::Outcome::fetched;
    }

    // Both no value and a message stop the patch here; only an empty string goes on. Passing the
    // ending back unchanged lets PackageDownload tell a fallback from a final message.
    if (auto ending = endingOf (fetched, repairing, hold); ! ending.has_value() || ending->isNotEmpty())
    {
        vlm::removeItem (staged);
        return ending;
    }

    // The last moment to stop: from here on the placement runs to its end or is undone.
    if (cancel)
    {
        vlm::removeItem (staged);
        return "Annulé."_u;
    }

    progress (1.0, repairing ? label : "Installation"_u);
    // An empty result means success, and only then is the patch marked as applied. A message from
    // the placement is returned as a value, so a failed placement ends the install and does not
    // start a whole download.
    auto placed = placement.place (id, plan, staged);
    if (placed.isEmpty() && patch != nullptr)
        patch->patched = true;
    if (placed.isEmpty())
        progress (1.0, "Terminé"_u);
    return placed;
}
