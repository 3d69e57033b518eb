/*
 * Fronts the whole install engine: it keeps the long-lived owners (paths, layout, folders,
 * registry, actions, space) and hands each request on to the part that does the work. Installing,
 * uninstalling, recovering and discarding downloads each build a temporary Engine around those
 * owners, call one of its parts and drop it. Checks, registry queries and path questions need no
 * Engine and go straight to the owners. What lasts between calls is therefore held by the owners
 * or on disk, not in the parts.
 */
#include "installer/Installer.h"

#include "core/FileSystem.h"
#include "core/SupportFolder.h"
#include "installer/InstallFolders.h"
#include "installer/JournalSettler.h"
#include "installer/PackageDownload.h"
#include "installer/PackagePatch.h"
#include "installer/PatchPlacement.h"
#include "installer/Placement.h"
#include "installer/Recovery.h"
#include "installer/Uninstaller.h"
#include "installer/UnpackedTree.h"

#include <vector>

namespace
{
// Pairs each key an install item may name with its folder. On Linux the "au" folder is empty,
// since the default paths leave it unset there.
std::vector<ManagedFolders::Destination> destinationsOf (const Installer::Paths& p)
{
    return { { "vst3", p.vst3 }, { "au", p.au }, { "app", p.apps }, { "reaktor", p.reaktor } };
}

/** The parts of one operation, made for the call around the installer's owners. */
struct Engine
{
    // Parts built earlier are passed to later ones: the settler goes into recovery, both go into
    // placement, and the download takes placement, patcher and recovery.
    Engine (const DiskLayout& layout, const ManagedFolders& folders, const Registry& registry, const FileActions& actions, const SpaceCheck& space)
        : settler (registry, actions, folders),
          recovery (layout, folders, settler),
          placement (layout, folders, registry, actions, settler, recovery),
          patchPlacement (layout, registry, settler),
          patcher (layout, folders, registry, patchPlacement, space),
          download (layout, folders, placement, patcher, recovery, space),
          uninstaller (layout, folders, registry, actions, settler, recovery)
    {
    }

    // Members are initialised in the order they are declared here, whatever the initialiser list
    // says. A part has to stay below the ones its constructor receives, or it would be given an
    // object not yet built.
    const JournalSettler settler;
    const Recovery recovery;
    const Placement placement;
    const PatchPlacement patchPlacement;
    const PackagePatch patcher;
    const PackageDownload download;
    const Uninstaller uninstaller;
};
} // namespace

Installer::Paths Installer::Paths::defaults()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    Paths p;

#if JUCE_MAC
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    p.reaktor = documents.getChildFile ("Native Instruments/Reaktor 6/Ensembles");
    p.vst3 = juce::File ("/Library/Audio/Plug-Ins/VST3");
    p.au = juce::File ("/Library/Audio/Plug-Ins/Components");
    p.apps = juce::File ("/Applications/Velmora");
    p.downloads = home.getChildFile ("Library").getChildFile ("Caches/Velmora/Downloads");
    p.registry = home.getChildFile ("Library").getChildFile ("Application Support/Velmora/Hub/installed.json");
    p.legacyFolders = { home.getChildFile ("Library").getChildFile ("Audio/Plug-Ins/VST3"),
                        home.getChildFile ("Library").getChildFile ("Audio/Plug-Ins/Components"),
                        home.getChildFile ("Applications"),
                        juce::File ("/Applications") };
#else
    // Linux has no Audio Units. The administrator helper makes its scope from the same
    // folders, so that it accepts what the hub asks of it.
    const auto folders = InstallFolders::forHome (home, InstallFolders::environmentOfThisProcess());

    p.vst3 = folders.vst3;
    p.apps = folders.apps;
    p.reaktor = folders.reaktor;
    p.downloads = folders.downloads;
    p.registry = vlm::supportFolder().getChildFile ("installed.json");
    p.legacyFolders = folders.legacyFolders;
    // The user's own earlier folders and the shared system ones, kept apart in InstallFolders,
    // become one list here, own ones first.
    p.legacyFolders.addArray (folders.sharedLegacyFolders);
#endif

    return p;
}

// The members after paths are built from it and not from the parameter, which has been moved from
// by then. A null runner falls back to runAsAdmin, so actions always has an administrator step to
// call.
Installer::Installer (Paths pathsToUse, AdminRunner runner, WriteAccess access, FreeSpace freeSpace)
    : paths (std::move (pathsToUse)),
      layout (paths.downloads, paths.registry),
      folders (destinationsOf (paths), paths.legacyFolders, paths.downloads, std::move (access)),
      registry (paths.registry),
      actions (runner != nullptr ? std::move (runner) : AdminRunner (runAsAdmin)),
      space (std::move (freeSpace))
{
}

// Uses the rule of UnpackedTree, so that a path is judged in one place only.
bool Installer::safeRelativePath (const juce::String& p)
{
    return vlm::UnpackedTree::isItemPath (p);
}

juce::File Installer::destinationFor (const juce::String& key) const
{
    return folders.destinationFor (key);
}

// Leaves out the Reaktor folder, and skips unset ones, such as the Audio Unit folder on Linux.
juce::Array<juce::File> Installer::installFolders() const
{
    juce::Array<juce::File> found;
    for (const auto& f : { paths.vst3, paths.au, paths.apps })
        if (f != juce::File())
            found.add (f);
    return found;
}

bool Installer::insideManagedFolders (const juce::File& file) const
{
    return folders.contains (file);
}

juce::var Installer::readRegistry() const
{
    return registry.read();
}

bool Installer::writeRegistry (const juce::var& registryValue) const
{
    return registry.write (registryValue);
}

juce::File Installer::installedFile (const juce::String& productId) const
{
    return registry.installedFile (productId);
}

juce::String Installer::installedVersion (const juce::String& productId) const
{
    return registry.installedVersion (productId);
}

juce::var Installer::keptManifest (const juce::String& productId) const
{
    return registry.keptManifest (productId);
}

juce::RelativeTime Installer::partialDownloadLifetime()
{
    return Recovery::partialDownloadLifetime();
}

//==============================================================================
juce::String Installer::install (const juce::String& id,
                                 const juce::String& version,
                                 const juce::String& address,
                                 juce::int64 expectedSize,
                                 const juce::String& checksum,
                                 const juce::Array<Item>& items,
                                 const Progress& progress,
                                 const std::atomic<bool>& cancel,
                                 juce::int64 installedSize,
                                 const Transfer& transfer,
                                 DownloadHold* hold,
                                 const AnnouncedManifest& manifest,
                                 InstallPatch* patch) const
{
    // The temporary Engine lives until the end of this full expression, so its parts can rely on
    // each other for the whole call, which returns only when the install has ended.
    return Engine (layout, folders, registry, actions, space).download.install (id, version, address, expectedSize, checksum, items, progress, cancel, installedSize, transfer, hold, manifest, patch);
}

juce::String Installer::downloadPhase()
{
    return PackageDownload::phaseLabel();
}

InstalledCheck::Result Installer::quickCheck (const juce::String& productId) const
{
    // The check keeps references to layout and registry, which belong to this installer and
    // outlast the temporary.
    return InstalledCheck (layout, registry).quick (productId);
}

InstalledCheck::Result Installer::deepCheck (const juce::String& productId, const InstalledCheck::Progress& progress, const std::atomic<bool>& cancel) const
{
    return InstalledCheck (layout, registry).deep (productId, progress, cancel);
}

juce::File Installer::partialDownloadFor (const juce::String& id, const juce::String& version) const
{
    return layout.partialDownloadFor (id, version);
}

juce::String Installer::installFromFile (const juce::String& id,
                                         const juce::String& version,
                                         const juce::File& package,
                                         const juce::String& checksum,
                                         const juce::Array<Item>& items,
                                         const Progress& progress) const
{
    // Starts at placement, past the download and patch parts, as the package is already a local
    // file. No cancel flag or installed size is taken on this way.
    return Engine (layout, folders, registry, actions, space).placement.installFromFile (id, version, package, checksum, items, progress);
}

juce::String Installer::uninstall (const juce::String& id) const
{
    return Engine (layout, folders, registry, actions, space).uninstaller.uninstall (id);
}

// Lists the partial downloads found in the work folder with their sizes. A folder that cannot be
// listed gives an empty result, the same as one that holds none.
juce::Array<Installer::KeptDownload> Installer::keptDownloads() const
{
    juce::Array<KeptDownload> kept;
    juce::StringArray names;
    if (! vlm::listFolder (layout.workFolder(), names))
        return kept;

    for (const auto& name : names)
    {
        KeptDownload download;
        const auto file = layout.workFolder().getChildFile (name);
        // The name is read into product and version, and the path made again from these has to be
        // this very file. A name that can be read but is not the one the layout would give is
        // skipped, so each listed download can be found again through partialDownloadFor. The last
        // test leaves out folders.
        if (DiskLayout::readPartialDownloadName (name, download.productId, download.version)
            && layout.partialDownloadFor (download.productId, download.version) == file && file.existsAsFile())
        {
            download.bytes = file.getSize();
            kept.add (download);
        }
    }
    return kept;
}

bool Installer::discardPartialDownloads (const juce::String& productId) const
{
    // Goes through the download part, and its answer is passed back unchanged.
    return Engine (layout, folders, registry, actions, space).download.discardPartialFiles (productId);
}

bool Installer::recoverInterrupted (const OfferedVersion& offered) const
{
    return Engine (layout, folders, registry, actions, space).recovery.recoverInterrupted (offered);
}
