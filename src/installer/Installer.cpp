/*
 * Maps destination keys to folders, keeps the registry of what was placed, and passes each
 * install, uninstall and recovery on to a helper object built around this Installer. Nothing read
 * from the registry is cached: each query parses the file again, so it sees what another process
 * wrote. A product id becomes a hexadecimal tag, and that tag names the product's journal and lock
 * beside the registry. File changes queued as actions run through apply, which turns to the
 * administrator runner only once the user's own rights fall short.
 */
#include "installer/Installer.h"

#include "installer/InstallFolders.h"
#include "installer/PackageDownload.h"
#include "installer/Placement.h"
#include "installer/Recovery.h"
#include "installer/Uninstaller.h"

#include "core/FileSystem.h"
#include "core/Json.h"
#include "core/SafeFile.h"
#include "core/SupportFolder.h"

namespace
{
/** Far beyond any real registry: a larger file is damaged, never read into memory. */
constexpr juce::int64 maxRegistryBytes = 16 << 20;
} // namespace

// On Linux `au` is left as an empty File. destinationFor then answers "au" just as it answers an
// unknown key, and the folder lists skip it.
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
    // The last entry is broad: with "/Applications" in the list, insideManagedFolders accepts
    // "/Applications/Other.app" as well as what lies in the hub's own subfolder.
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
    // The user's own folders come first and the shared system folders after them; from here on the
    // two groups are one list and can no longer be told apart.
    p.legacyFolders.addArray (folders.sharedLegacyFolders);
#endif

    return p;
}

// A null runner or write test is replaced here, so the rest of the class can call both without
// checking. The lambda is wrapped in WriteAccess because both branches of the conditional need one
// type.
Installer::Installer (Paths pathsToUse, AdminRunner runner, WriteAccess access)
    : paths (std::move (pathsToUse)),
      adminRunner (runner != nullptr ? std::move (runner) : AdminRunner (runAsAdmin)),
      writeAccess (access != nullptr ? std::move (access) : WriteAccess ([] (const juce::File& f) { return f.hasWriteAccess(); }))
{
}

// Works on the text alone and never touches the disk. The ".." test looks for the two characters
// anywhere, so "a/../b" is refused and so is a harmless name such as "a..b";
// "Plugin.vst3/Contents" passes. Links inside a package are beyond this test: the placement
// compares real paths for those.
bool Installer::safeRelativePath (const juce::String& p)
{
    return p.isNotEmpty()
           && ! p.startsWithChar ('/')
           && ! p.containsChar ('\\')
           && ! p.contains ("..")
           && ! p.containsChar (':');
}

// Keys are compared exactly, case included: "VST3" gives an empty File. Callers must test for that
// before they append a name to the result.
juce::File Installer::destinationFor (const juce::String& key) const
{
    if (key == "vst3")
        return paths.vst3;
    if (key == "au")
        return paths.au;
    if (key == "app")
        return paths.apps;
    if (key == "reaktor")
        return paths.reaktor;
    return {};
}

// The reaktor folder is not part of this list, although insideManagedFolders does count it.
juce::Array<juce::File> Installer::installFolders() const
{
    juce::Array<juce::File> folders;
    for (const auto& f : { paths.vst3, paths.au, paths.apps })
        if (f != juce::File())
            folders.add (f);
    return folders;
}

// Legacy folders count as well as the destinations, so that a copy recorded by an earlier install
// is still recognised. A folder is not a child of itself: the vst3 folder gives false, an item in
// it gives true.
bool Installer::insideManagedFolders (const juce::File& file) const
{
    for (const auto& folder : { paths.vst3, paths.au, paths.apps, paths.reaktor })
        if (folder != juce::File() && file.isAChildOf (folder))
            return true;

    for (const auto& folder : paths.legacyFolders)
        if (file.isAChildOf (folder))
            return true;

    return false;
}

// Callers may use getDynamicObject() on the result without a null check, because a missing,
// oversized or unparsable file gives a fresh empty object.
juce::var Installer::readRegistry() const
{
    auto parsed = vlm::parseJson (vlm::readSmallTextFile (paths.registry, maxRegistryBytes));
    // var::isObject() holds for arrays too: only a real object is a registry.
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var (new juce::DynamicObject());
}

// Takes no lock. A caller that reads, changes and writes back must hold the registry lock across
// all three, or it can drop an entry that another process added in between.
bool Installer::writeRegistry (const juce::var& registryValue) const
{
    return vlm::writeFileAtomically (paths.registry, juce::JSON::toString (registryValue, false, 15));
}

// The empty id is caught first because a juce::Identifier must not be empty. An unknown product
// gives a void var, and indexing that gives void again, so callers can chain ["paths"] or
// ["version"] directly.
juce::var Installer::entryOf (const juce::var& registryValue, const juce::String& productId)
{
    return productId.isEmpty() ? juce::var() : registryValue[juce::Identifier (productId)];
}

juce::File Installer::fileFromRecord (const juce::var& recordedPath)
{
    // The registry is a file on disk: a relative path in it names nothing we placed.
    const auto text = recordedPath.toString();
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

// An entry without a path list, or with an empty one, counts as not recorded. Whether the file
// still exists is not checked.
juce::File Installer::installedFile (const juce::String& productId) const
{
    const auto recorded = entryOf (readRegistry(), productId)["paths"];

    if (auto* list = recorded.getArray(); list != nullptr && ! list->isEmpty())
        return fileFromRecord (list->getFirst());

    return {};
}

juce::String Installer::installedVersion (const juce::String& productId) const
{
    return entryOf (readRegistry(), productId)["version"].toString();
}

juce::File Installer::operationsFolder() const
{
    return paths.registry.getSiblingFile ("operations");
}

// Encodes the UTF-8 bytes, two digits each and without spaces (group size 0): "ab" becomes "6162",
// and "é" becomes "c3a9". Distinct ids therefore never share a tag, and none can contain a
// separator or a dot.
juce::String Installer::fileTagFor (const juce::String& productId)
{
    const auto* utf8 = productId.toRawUTF8();
    return juce::String::toHexString (utf8, static_cast<int> (std::strlen (utf8)), 0);
}

juce::File Installer::journalFileFor (const juce::String& productId) const
{
    return operationsFolder().getChildFile (fileTagFor (productId) + ".journal");
}

juce::File Installer::operationLockFor (const juce::String& productId) const
{
    return operationsFolder().getChildFile (fileTagFor (productId) + ".lock");
}

// An empty list succeeds without asking for a password. If the second of four actions fails, the
// first stays done and the second, third and fourth go to the runner in a single request, so the
// user is asked once. Order matters to callers: a removal may have to free the name that the next
// rename takes.
bool Installer::apply (const juce::Array<FileAction>& actions, const juce::String& prompt) const
{
    for (int i = 0; i < actions.size(); ++i)
    {
        const auto& a = actions.getReference (i);
        const bool done = a.rename ? vlm::moveItem (a.from, a.to) : vlm::removeItem (a.from);
        if (done)
            continue;

        // What our own rights cannot do, one privileged step does, in the same order.
        AdminOperations rest;
        for (int j = i; j < actions.size(); ++j)
        {
            const auto& next = actions.getReference (j);
            if (next.rename)
                rest.move (next.from, next.to);
            else
                rest.remove (next.from);
        }
        return adminRunner (rest, prompt);
    }

    return true;
}

//==============================================================================
juce::String Installer::install (const juce::String& id,
                                 const juce::String& version,
                                 const juce::String& address,
                                 juce::int64 expectedSize,
                                 const juce::String& checksum,
                                 const juce::Array<Item>& items,
                                 const Progress& progress,
                                 const std::atomic<bool>& cancel) const
{
    // The helper lives only for this call and refers back to this Installer, which must outlive
    // the call. The other forwarding methods below work the same way.
    return PackageDownload (*this).install (id, version, address, expectedSize, checksum, items, progress, cancel);
}

juce::File Installer::partialDownloadFor (const juce::String& id, const juce::String& version) const
{
    return PackageDownload (*this).partialFileFor (id, version);
}

juce::String Installer::installFromFile (const juce::String& id,
                                         const juce::String& version,
                                         const juce::File& package,
                                         const juce::String& checksum,
                                         const juce::Array<Item>& items,
                                         const Progress& progress) const
{
    return Placement (*this).installFromFile (id, version, package, checksum, items, progress);
}

juce::String Installer::uninstall (const juce::String& id) const
{
    return Uninstaller (*this).uninstall (id);
}

bool Installer::discardPartialDownloads (const juce::String& productId) const
{
    return PackageDownload (*this).discardPartialFiles (productId);
}

bool Installer::recoverInterrupted (const OfferedVersion& offered) const
{
    return Recovery (*this).recoverInterrupted (offered);
}
