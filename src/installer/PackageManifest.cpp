/*
 * Converts a package's file list to and from JSON, compares two such lists, and rewrites package
 * paths into the paths items get once placed. Reading is all or nothing: fromVar gives a manifest
 * whose every entry passed the checks, or no value. Comparison disregards order, while placedAs
 * keeps it.
 */
#include "installer/PackageManifest.h"

#include "core/Json.h"

#include <map>

namespace
{
bool isSha256Hex (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}

/** A path a manifest may name: relative, without empty, "." or ".." parts. */
bool isPlainRelativePath (const juce::String& path)
{
    if (path.isEmpty() || path.startsWithChar ('/') || path.containsChar ('\\'))
        return false;

    // The split keeps empty parts, so "a//b" yields one between the slashes and is refused.
    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}
} // namespace

juce::var PackageManifest::toVar() const
{
    juce::Array<juce::var> list;
    for (const auto& e : entries)
    {
        if (e.isLink())
            list.add (vlm::jsonObject ({ { "path", e.path }, { "link", e.link }, { "mode", e.mode } }));
        else
            list.add (vlm::jsonObject ({ { "path", e.path }, { "size", e.size }, { "sha256", e.sha256 }, { "mode", e.mode } }));
    }

    return vlm::jsonObject ({ { "format", format }, { "entries", list } });
}

std::optional<PackageManifest> PackageManifest::fromVar (const juce::var& value)
{
    const auto& written = value["format"];
    auto* list = value["entries"].getArray();
    // The type test comes before the cast because a var holding the text "1" would also convert to
    // 1.
    if (value.getDynamicObject() == nullptr || ! (written.isInt() || written.isInt64()) || static_cast<int> (written) != format || list == nullptr)
        return std::nullopt;

    PackageManifest manifest;
    for (const auto& item : *list)
    {
        Entry e;
        e.path = item["path"].toString();
        e.mode = static_cast<int> (item["mode"]);
        e.link = item["link"].toString();
        e.size = static_cast<juce::int64> (item["size"]);
        // Lower-cased before the check, since isSha256Hex accepts no capitals.
        e.sha256 = item["sha256"].toString().toLowerCase();

        // One bad entry refuses the whole manifest, so a caller never works from a list with
        // silent gaps.
        if (! isPlainRelativePath (e.path) || (! e.isLink() && (e.size < 0 || ! isSha256Hex (e.sha256))))
            return std::nullopt;
        manifest.entries.push_back (std::move (e));
    }
    return manifest;
}

bool PackageManifest::agreesWith (const PackageManifest& unpacked) const
{
    if (entries.size() != unpacked.entries.size())
        return false;

    std::map<juce::String, const Entry*> listed;
    for (const auto& e : entries)
        listed.emplace (e.path, &e);

    for (const auto& got : unpacked.entries)
    {
        const auto found = listed.find (got.path);
        if (found == listed.end())
            return false;

        const auto& want = *found->second;
        // Each match is used up. With equal counts on both sides, a path unpacked twice finds
        // nothing the second time, and no listed path can stay unmatched.
        listed.erase (found);
        if (want.isLink() != got.isLink() || want.link != got.link)
            return false;
        // Only the nine permission bits count: octal 100755 and 755 compare equal.
        if (! want.isLink() && (want.size != got.size || ! want.sha256.equalsIgnoreCase (got.sha256) || (want.mode & 0777) != (got.mode & 0777)))
            return false;
    }
    return true;
}

juce::String PackageManifest::placedPathOf (const juce::String& packagePath, const juce::Array<InstallItem>& items)
{
    // The first item that holds the path decides. With item "Plugins/Foo.vst3", the path
    // "Plugins/Foo.vst3/Contents/x" becomes "Foo.vst3" plus "/Contents/x". The added slash keeps
    // "Plugins/Foo.vst3x" from matching.
    for (const auto& item : items)
        if (packagePath == item.path || packagePath.startsWith (item.path + "/"))
            return item.path.fromLastOccurrenceOf ("/", false, false) + packagePath.substring (item.path.length());
    return {};
}

PackageManifest PackageManifest::placedAs (const juce::Array<InstallItem>& items) const
{
    PackageManifest placed;
    for (const auto& e : entries)
    {
        if (auto path = placedPathOf (e.path, items); path.isNotEmpty())
        {
            auto entry = e;
            entry.path = std::move (path);
            placed.entries.push_back (std::move (entry));
        }
    }
    return placed;
}
