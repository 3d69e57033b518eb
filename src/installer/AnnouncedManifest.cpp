/*
 * Takes the announcement of a package's file list (address, size, checksum), downloads that list
 * and turns it into a PackageManifest. fromVar checks the announcement and must have filled the
 * object before fetch can use it. fetch compares the download with the announced size and
 * checksum, and only then hands the text to parse, which has readEntry check each item. A single
 * bad field or entry refuses the whole list, and the caller's manifest is written only on success.
 */
#include "installer/AnnouncedManifest.h"

#include "core/FileSystem.h"
#include "core/Json.h"
#include "core/Translations.h"
#include "installer/DiskLayout.h"
#include "installer/Downloader.h"
#include "installer/PackageDownload.h"
#include "installer/Sha256.h"
#include "installer/UnpackedTree.h"

#include <set>

namespace
{
// A SHA-256 sum has 32 bytes, written as two hex digits each.
constexpr int checksumLength = 64;

/** Beyond this, a size is no byte count a package could hold. */
constexpr juce::int64 maxEntryBytes = juce::int64 (1) << 50;

/** Permission bits, the special ones included. */
constexpr int maxMode = 07777;

bool isLowerHex (const juce::String& text)
{
    return text.length() == checksumLength && text.containsOnly ("0123456789abcdef");
}

// Refuses booleans, fractions and numeric strings, which a var would otherwise convert to an
// integer without complaint.
bool isWholeNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

// Refuses unknown names but does not ask that the listed ones be present; the callers check that
// through the values.
bool hasOnly (juce::DynamicObject& object, std::initializer_list<const char*> names)
{
    for (const auto& property : object.getProperties())
        if (std::none_of (names.begin(), names.end(), [&property] (const char* name) { return property.name.toString() == name; }))
            return false;
    return true;
}

/** One entry, as strictly as the unpacking would take the archive entry it stands for. */
std::optional<PackageManifest::Entry> readEntry (const juce::var& item)
{
    auto* object = item.getDynamicObject();
    if (object == nullptr || ! hasOnly (*object, { "path", "size", "sha256", "mode", "link" }))
        return std::nullopt;

    const auto& path = item["path"];
    const auto& mode = item["mode"];
    juce::String canonical;
    // A path that canonicalName would change is refused, not corrected, so one place cannot be
    // listed under two spellings. The mode is a plain JSON number: permissions 0755 arrive as 493,
    // and 4095 is the highest accepted.
    if (! path.isString() || ! vlm::UnpackedTree::canonicalName (path.toString(), canonical) || canonical.isEmpty() || canonical != path.toString()
        || ! isWholeNumber (mode) || static_cast<juce::int64> (mode) < 0 || static_cast<juce::int64> (mode) > maxMode)
        return std::nullopt;

    PackageManifest::Entry entry;
    entry.path = canonical;
    entry.mode = static_cast<int> (mode);

    // The presence of "link" alone makes the entry a link, which must then carry neither size nor
    // checksum; those fields keep their defaults.
    if (object->hasProperty ("link"))
    {
        const auto& link = item["link"];
        if (object->hasProperty ("size") || object->hasProperty ("sha256") || ! link.isString()
            || ! vlm::UnpackedTree::linkMayPointTo (canonical, link.toString()))
            return std::nullopt;
        entry.link = link.toString();
        return entry;
    }

    const auto& size = item["size"];
    const auto& sha256 = item["sha256"];
    // A missing member reads as void and fails these type checks. Size 0 is accepted, for an empty
    // file, and the checksum must already be in lower case.
    if (! isWholeNumber (size) || static_cast<juce::int64> (size) < 0 || static_cast<juce::int64> (size) > maxEntryBytes || ! sha256.isString()
        || ! isLowerHex (sha256.toString()))
        return std::nullopt;

    entry.size = static_cast<juce::int64> (size);
    entry.sha256 = sha256.toString();
    return entry;
}
} // namespace

bool AnnouncedManifest::fromVar (const juce::var& member, AnnouncedManifest& announced)
{
    announced = {};
    // No announcement is not an error: the result is true with an empty object, so the caller has
    // to tell this case from a filled one.
    if (member.isVoid())
        return true;

    auto* object = member.getDynamicObject();
    const auto& url = member["url"];
    const auto& size = member["size"];
    const auto& sha256 = member["sha256"];
    if (object == nullptr || ! url.isString() || url.toString().isEmpty() || ! isWholeNumber (size) || ! sha256.isString())
        return false;

    const auto bytes = static_cast<juce::int64> (size);
    // Upper-case digits are accepted here and lowered, because fetch compares the sums as text.
    const auto sum = sha256.toString().toLowerCase();
    if (bytes < 1 || bytes > maxBytes || ! isLowerHex (sum))
        return false;

    announced.url = url.toString();
    announced.size = bytes;
    announced.sha256 = sum;
    return true;
}

juce::String AnnouncedManifest::fetch (const juce::File& into, const std::atomic<bool>& cancel, PackageManifest& verified, DownloadHold* hold) const
{
    // Always fetched whole: what an earlier attempt left proves nothing.
    into.deleteFile();
    Downloader::Limits limits;
    limits.maxBytesWithoutSize = maxBytes;
    const auto downloaded = Downloader::download (
        url, into, size, [] (juce::int64, juce::int64) {}, cancel, limits);

    juce::MemoryBlock bytes;
    // The size is checked both as the downloader reports it and as it is on disk. If anything
    // fails, the sum stays empty and the file is still removed below, before any return.
    const bool read = downloaded.outcome == Downloader::Outcome::done && downloaded.size == size && into.getSize() == size && into.loadFileAsData (bytes);
    const auto sum = read ? vlm::sha256OfFile (into) : juce::String();
    vlm::removeItem (into);
    vlm::removeItem (DiskLayout::validatorFor (into));

    // Asked before the size test, since a stopped download also leaves read false and would
    // otherwise be reported as incomplete.
    if (auto stopped = PackageDownload::stoppedMessage (downloaded, hold); stopped.isNotEmpty())
        return stopped;

    if (! read)
        return "Le fichier téléchargé est incomplet."_u;

    // Signed, another manifest than the one announced means the signed statement is not met.
    if (sum != sha256)
        return isSigned ? "La signature du paquet est invalide."_u : "Le fichier téléchargé est endommagé."_u;

    // Parsed only now that the checksum matches, from the bytes loaded before the file was
    // removed.
    auto manifest = parse (bytes.toString());
    if (! manifest)
        return "La liste des fichiers du paquet est invalide."_u;

    verified = std::move (*manifest);
    return {};
}

std::optional<PackageManifest> AnnouncedManifest::parse (const juce::String& text)
{
    const auto value = vlm::parseJson (text);
    auto* object = value.getDynamicObject();
    const auto& format = value["format"];
    const auto* list = value["entries"].getArray();
    // An empty entries array passes and gives a manifest without entries; a missing one does not.
    if (object == nullptr || ! hasOnly (*object, { "format", "entries" }) || ! isWholeNumber (format) || static_cast<juce::int64> (format) != PackageManifest::format
        || list == nullptr)
        return std::nullopt;

    // A path named twice, or a file that another path needs as a folder, is one the
    // unpacking could never have written.
    PackageManifest manifest;
    // paths holds the listed entries, folders every parent folder that they need.
    std::set<juce::String> paths, folders;
    for (const auto& item : *list)
    {
        auto entry = readEntry (item);
        if (! entry || ! paths.insert (entry->path).second)
            return std::nullopt;

        for (auto folder = entry->path; folder.containsChar ('/');)
        {
            folder = folder.upToLastOccurrenceOf ("/", false, false);
            // A known folder had its own parents added with it, so the walk can stop. "a/b/c" adds
            // "a/b" and "a"; a later "a/b/d" stops at "a/b".
            if (! folders.insert (folder).second)
                break;
        }
        manifest.entries.push_back (std::move (*entry));
    }

    // Checked after the loop because the order of entries is free: "a" may come after "a/b", and
    // only the complete sets show that "a" is both an entry and a folder.
    for (const auto& folder : folders)
        if (paths.count (folder) != 0)
            return std::nullopt;
    return manifest;
}
