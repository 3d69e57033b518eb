/*
 * Compares the manifest the installed version kept with the announced one and lists the files to
 * fetch and the files to remove. Both are compared by placed path, which starts with an item's
 * name, while the fetch list uses package paths. The checks come first and the lists are filled
 * only after the last of them, so a refused plan is returned empty, with possible still false.
 */
#include "installer/PatchPlan.h"

#include "installer/Registry.h"

#include <map>
#include <set>

namespace
{
/** Each folder a set of "/"-separated paths implies. */
std::set<juce::String> impliedFolders (const std::vector<PackageManifest::Entry>& entries)
{
    std::set<juce::String> found;
    // Walks up one folder at a time: "a/b/c" adds "a/b", then "a", and stops when no slash is
    // left.
    for (const auto& e : entries)
        for (auto at = e.path.lastIndexOfChar ('/'); at > 0; at = e.path.substring (0, at).lastIndexOfChar ('/'))
            found.insert (e.path.substring (0, at));
    return found;
}

// When either entry is a link, only the link texts count. For two regular files a change of mode
// alone is enough to fetch the file again.
bool sameContent (const PackageManifest::Entry& a, const PackageManifest::Entry& b)
{
    if (a.isLink() || b.isLink())
        return a.link == b.link;
    return a.size == b.size && a.sha256 == b.sha256 && a.mode == b.mode;
}
} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the registry's two records, entry then manifest
PatchPlan PatchPlan::make (const PackageManifest& announced,
                           const juce::Array<InstallItem>& items,
                           const juce::String& version,
                           const juce::var& recorded,
                           const juce::var& kept,
                           const ManagedFolders& folders,
                           const juce::StringArray& suspect)
{
    PatchPlan plan;
    const auto keptManifest = PackageManifest::fromVar (kept);
    const auto* recordedPaths = recorded["paths"].getArray();
    // Without a kept manifest or recorded paths there is nothing to compare with.
    if (! keptManifest.has_value() || recordedPaths == nullptr || items.isEmpty())
        return plan;

    // The items must stand exactly where the new package places them: the same names in the
    // same folders, nothing more, nothing less, all writable without a password.
    std::map<juce::String, juce::File> itemByName;
    juce::Array<juce::File> targets;
    for (const auto& item : items)
    {
        const auto destination = folders.destinationFor (item.to);
        if (destination == juce::File() || folders.needsAdministrator (destination))
            return plan;
        const auto name = item.path.fromLastOccurrenceOf ("/", false, false);
        const auto target = destination.getChildFile (name);
        // Placed paths are looked up by item name alone, so two items sharing a name are refused
        // even when their folders differ.
        if (! itemByName.emplace (name, target).second)
            return plan;
        targets.add (target);
    }

    juce::Array<juce::File> recordedTargets;
    for (const auto& path : *recordedPaths)
        recordedTargets.addIfNotAlreadyThere (Registry::fileFromRecord (path));
    // Recorded duplicates were dropped and the targets are all different, so equal counts plus the
    // one-way search below prove that both sets are the same.
    if (recordedTargets.size() != targets.size())
        return plan;
    for (const auto& target : targets)
        if (! recordedTargets.contains (target))
            return plan;

    // For "Foo.vst3/Contents/x", the item "Foo.vst3" is looked up and the whole path is appended
    // to the folder holding it. An unknown first part gives an empty file.
    const auto placedFileOf = [&itemByName] (const juce::String& placedPath) {
        const auto found = itemByName.find (placedPath.upToFirstOccurrenceOf ("/", false, false));
        return found == itemByName.end() ? juce::File() : found->second.getParentDirectory().getChildFile (placedPath);
    };

    // The new package's entries as they will be placed, each with its path in the package.
    std::vector<PackageManifest::Entry> placedNew;
    // Runs parallel to placedNew: the same index gives an entry's placed path there and its
    // package path here, so both must grow together.
    std::vector<juce::String> packagePathOf;
    for (const auto& e : announced.entries)
    {
        auto placedEntry = e;
        placedEntry.path = PackageManifest::placedPathOf (e.path, items);
        if (placedEntry.path.isEmpty())
            continue;
        placedNew.push_back (std::move (placedEntry));
        packagePathOf.push_back (e.path);
    }

    // A file turning into a folder, or a folder into a file, is not a change of one file.
    const auto newFolders = impliedFolders (placedNew), keptFolders = impliedFolders (keptManifest->entries);
    // If "Foo/lib" was a file and the new package has "Foo/lib/x", then "Foo/lib" is now a folder
    // and the plan is refused. The second loop tests the reverse.
    for (const auto& e : keptManifest->entries)
        if (newFolders.count (e.path) != 0)
            return plan;
    for (const auto& e : placedNew)
        if (keptFolders.count (e.path) != 0)
            return plan;

    // The pointers lead into keptManifest's entries, which must not change while this map is in
    // use.
    std::map<juce::String, const PackageManifest::Entry*> keptByPath;
    for (const auto& e : keptManifest->entries)
    {
        if (placedFileOf (e.path) == juce::File())
            return plan; // something the new items do not hold
        keptByPath.emplace (e.path, &e);
    }

    std::set<juce::String> stillThere;
    for (size_t i = 0; i < placedNew.size(); ++i)
    {
        const auto& e = placedNew[i];
        const auto target = placedFileOf (e.path);
        // Unchanged entries are noted too, otherwise the removal loop below would take their files
        // for ones the new package lacks.
        stillThere.insert (e.path);

        const auto before = keptByPath.find (e.path);
        const bool unchanged = before != keptByPath.end() && sameContent (*before->second, e);
        if (unchanged && ! suspect.contains (target.getFullPathName()))
            continue;

        auto entry = e;
        // Only the copy goes back to its package path; placedNew keeps the placed one for the
        // manifest to be kept.
        entry.path = packagePathOf[i];
        plan.changes.push_back ({ packagePathOf[i], target, std::move (entry) });
        plan.changedBytes += e.isLink() ? 0 : e.size;
    }

    // Each kept path was shown above to belong to an item, so no empty file can enter the
    // removals.
    for (const auto& e : keptManifest->entries)
        if (stillThere.count (e.path) == 0)
            plan.removals.add (placedFileOf (e.path));

    // A var holding an object shares it when copied, so without the clone the new version would
    // also appear in the caller's record. The recorded paths carry over, having been matched with
    // the targets.
    auto entry = recorded.clone();
    if (auto* object = entry.getDynamicObject(); object != nullptr)
        object->setProperty ("version", version);
    plan.entry = entry;

    PackageManifest placed;
    // Moves the entries out, so it has to follow the loop that reads them.
    placed.entries = std::move (placedNew);
    plan.manifest = placed.toVar();
    plan.possible = true;
    return plan;
}

juce::StringArray PatchPlan::packagePaths() const
{
    juce::StringArray paths;
    for (const auto& c : changes)
        paths.add (c.packagePath);
    return paths;
}
