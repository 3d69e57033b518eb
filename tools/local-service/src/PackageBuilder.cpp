/*
 * Packs a product's files for one platform into a zip in the data folder's cache and describes it
 * by sizes, hashes and a manifest stored beside it. build checks the catalogue entry, takes the
 * lock, writes the archive if none of that name exists, and lets describe fill in the rest. The
 * name carries id, platform and version, so an existing archive is reused until the version
 * changes or the file is removed. cachedFile later turns a requested name back into a path in the
 * same cache.
 */
#include "PackageBuilder.h"

#include "Crypto.h"
#include "PackageManifest.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vlm
{

namespace
{
    // 2024-01-01 00:00:00 UTC: every entry gets this time, so rebuilding gives the same bytes.
    constexpr time_t fixedTime = 1704067200;

    // Accepts a name that stays a single path component: without a slash it cannot leave its
    // folder, and refusing a leading dot rules out "." and "..".
    bool safeName (const std::string& name)
    {
        if (name.empty() || name.front() == '.')
            return false;
        for (const char c : name)
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '.' || c == '_' || c == '-'))
                return false;
        return true;
    }

    // Makes free text fit for a file name: "1.0 beta/2" becomes "1.0_beta_2", and an empty text
    // becomes "0" so that the name keeps all its parts.
    std::string sanitised (std::string text)
    {
        for (auto& c : text)
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
                c = '_';
        return text.empty() ? "0" : text;
    }

    /** Copies a file into the current archive entry piece by piece; false unless exactly
        `size` bytes went in (a file changed meanwhile would give a broken entry). */
    bool copyInto (archive* zip, const fs::path& source, uintmax_t size)
    {
        std::ifstream in (source, std::ios::binary);
        std::vector<char> buffer (size_t { 64 } * 1024);
        uintmax_t copied = 0;
        while (in)
        {
            // The last read usually comes up short and sets the fail bit, yet its bytes still
            // count through gcount. A file of 100000 bytes arrives as 65536 and then 34464.
            in.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
            const auto got = static_cast<size_t> (in.gcount());
            if (got > 0 && archive_write_data (zip, buffer.data(), got) != static_cast<la_ssize_t> (got))
                return false;
            copied += got;
        }
        // The fail bit is normal at the end of a file, so only bad() is asked. A file that could
        // not be opened leaves `copied` at 0, which differs from the size.
        return ! in.bad() && copied == size;
    }

    /** Writes a file aside and renames it into place, so a half-written one is never served. */
    bool writeAside (const std::string& path, const std::string& text)
    {
        // The process id keeps two services that share a data folder from writing to the same
        // temporary file.
        const auto temporary = path + ".part" + std::to_string (::getpid());
        {
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            out << text;
            // Closed before the test, because buffered bytes may reach the disk, and fail, only
            // now.
            out.close();
            if (! out)
                return false;
        }
        std::error_code ec;
        fs::rename (temporary, path, ec);
        if (ec)
            fs::remove (temporary, ec);
        return ! ec;
    }

    // Where the content of an archive entry comes from; the entry's name is the key in the map
    // that holds it.
    struct Entry
    {
        fs::path source;
        bool directory = false;
    };

    /** Adds a path and everything below it; false for anything that is not a plain file or folder. */
    bool collect (const fs::path& source, const std::string& name, std::map<std::string, Entry>& entries)
    {
        std::error_code ec;
        // Does not follow symbolic links, so a link is neither file nor folder here and makes the
        // whole collection fail. This also keeps the recursion from running in circles.
        const auto status = fs::symlink_status (source, ec);
        if (ec)
            return false;

        if (fs::is_regular_file (status))
        {
            entries[name] = { source, false };
            return true;
        }
        if (! fs::is_directory (status))
            return false;

        // The closing slash marks a folder in a zip. It also sorts the folder before its content,
        // and an empty folder keeps its entry.
        entries[name + "/"] = { source, true };
        for (const auto& child : fs::directory_iterator (source, ec))
            if (! collect (child.path(), name + "/" + child.path().filename().string(), entries))
                return false;
        return ! ec;
    }
} // namespace

PackageBuilder::PackageBuilder (std::string dir) : dataDir (std::move (dir)) {}

// Accepts "Synth" and "Velmora/Synth", but not "a/b/c", "/Synth" or "Synth/". Two dots in a row
// are refused anywhere, even inside a name such as "a..b".
bool PackageBuilder::safeRelativePath (const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/'
        || path.find ("..") != std::string::npos || path.find (':') != std::string::npos
        || path.find ('\\') != std::string::npos || path.find ("//") != std::string::npos)
        return false;
    // A top-level item, or one inside a single sub-folder.
    return std::count (path.begin(), path.end(), '/') <= 1;
}

// An item that names no platform belongs to all of them. An item without a path yields an empty
// one, which build then refuses through safeRelativePath.
std::vector<std::string> PackageBuilder::installPaths (const Json& product, const std::string& platform)
{
    std::vector<std::string> paths;
    for (const auto& item : elementsOf (member (product, "install")))
    {
        const auto& itemPlatform = stringOf (member (item, "platform"));
        if (itemPlatform.empty() || itemPlatform == platform)
            paths.push_back (stringOf (member (item, "path")));
    }
    return paths;
}

// Answers noPackage when the catalogue offers nothing for this platform, and failed when it does
// but the package cannot be made. `result` is complete only with built.
PackageBuilder::Outcome PackageBuilder::build (const Json& product, const std::string& platform, Package& result)
{
    bool offered = false;
    for (const auto& p : elementsOf (member (product, "platforms")))
        offered = offered || stringOf (p) == platform;

    const auto paths = installPaths (product, platform);
    if (! offered || paths.empty())
        return Outcome::noPackage;

    // Checked before use, since the id becomes part of both the cache file's name and the source
    // folder's path.
    const auto& id = stringOf (member (product, "id"));
    if (! safeName (id))
        return Outcome::failed;
    for (const auto& p : paths)
        if (! safeRelativePath (p))
            return Outcome::failed;

    const auto cacheDir = dataDir + "/cache";
    // Set before describe runs, which uses this name as the key of its stored descriptions.
    result.fileName = fileNameFor (id, platform, stringOf (member (product, "version")));
    const auto target = cacheDir + "/" + result.fileName;

    // Held across the check, the writing and describe: a second request for the same package waits
    // and then finds the archive. The map of descriptions is covered by it as well.
    std::lock_guard<std::mutex> guard (lock);

    std::error_code ec;
    if (! fs::exists (target, ec))
    {
        fs::create_directories (cacheDir, ec);
        // Written aside and renamed, so a half-written archive is never served.
        const auto temporary = target + ".part" + std::to_string (::getpid());
        if (! writeZip (dataDir + "/packages/" + id + "/" + platform, paths, temporary))
        {
            fs::remove (temporary, ec);
            return Outcome::failed;
        }
        fs::rename (temporary, target, ec);
        if (ec)
        {
            fs::remove (temporary, ec);
            return Outcome::failed;
        }
    }

    return describe (target, result) ? Outcome::built : Outcome::failed;
}

// Hashing a large archive is slow, so the outcome is kept per file name together with inode, size
// and modification time. An archive that was replaced differs in these and is described anew.
// build calls this with the lock held.
bool PackageBuilder::describe (const std::string& zipPath, Package& result)
{
    struct stat info
    {
    };
    if (::stat (zipPath.c_str(), &info) != 0)
        return false;
    const auto identity = std::to_string (info.st_ino) + "-" + std::to_string (info.st_size) + "-" + std::to_string (info.st_mtim.tv_sec) + "."
                          + std::to_string (info.st_mtim.tv_nsec);
    if (const auto known = descriptions.find (result.fileName); known != descriptions.end() && known->second.identity == identity)
    {
        result = known->second.package;
        return true;
    }

    const auto manifest = PackageManifest::ofZip (zipPath);
    result.size = static_cast<int64_t> (info.st_size);
    result.sha256 = Crypto::sha256OfFile (zipPath);
    if (! manifest || result.sha256.empty())
        return false;
    result.installedSize = static_cast<int64_t> (manifest->installedSize());

    const auto text = manifest->text();
    // Cuts the four characters of ".zip", which fileNameFor puts at the end: "synth-linux-2.1.zip"
    // gives "synth-linux-2.1.manifest.json".
    result.manifestFileName = result.fileName.substr (0, result.fileName.size() - 4) + ".manifest.json";
    result.manifestSize = static_cast<int64_t> (text.size());
    result.manifestSha256 = Crypto::sha256 (text);
    const auto manifestPath = dataDir + "/cache/" + result.manifestFileName;
    // A manifest file that already has the right content is left untouched.
    if (Crypto::sha256OfFile (manifestPath) != result.manifestSha256 && ! writeAside (manifestPath, text))
        return false;

    // Stored last, so a failed attempt is not remembered and the next request tries again.
    descriptions[result.fileName] = { identity, result };
    return true;
}

bool PackageBuilder::writeZip (const std::string& sourceRoot, const std::vector<std::string>& paths, const std::string& destination) const
{
    std::map<std::string, Entry> entries; // sorted by name, which fixes the archive's order
    for (const auto& path : paths)
    {
        const auto slash = path.find ('/');
        // collect adds only the item itself and what lies below it, so the sub-folder of
        // "Velmora/Synth" gets its own entry "Velmora/" here. Two items in one sub-folder share
        // that key.
        if (slash != std::string::npos)
            entries[path.substr (0, slash + 1)] = { fs::path (sourceRoot) / path.substr (0, slash), true };
        if (! collect (fs::path (sourceRoot) / path, path, entries))
            return false;
    }

    archive* zip = archive_write_new();
    archive_write_set_format_zip (zip);
    bool ok = archive_write_open_filename (zip, destination.c_str()) == ARCHIVE_OK;

    for (auto it = entries.begin(); ok && it != entries.end(); ++it)
    {
        const auto& [name, entry] = *it;

        std::error_code ec;
        const auto perms = fs::status (entry.source, ec).permissions();
        // Permissions are reduced to two cases, so other differences on disk do not reach the
        // archive: folders and files their owner may execute get 0755, other files 0644.
        const bool executable = entry.directory || (perms & fs::perms::owner_exec) != fs::perms::none;
        // On failure file_size returns a huge number and sets `ec`; `ok` then turns false and
        // neither header nor content is written with it.
        const uintmax_t size = entry.directory ? 0 : fs::file_size (entry.source, ec);
        if (ec)
            ok = false;

        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname (e, name.c_str());
        archive_entry_set_filetype (e, entry.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm (e, executable ? 0755 : 0644);
        archive_entry_set_size (e, static_cast<la_int64_t> (size));
        archive_entry_set_mtime (e, fixedTime, 0);
        // A fixed owner, like the fixed time, keeps the machine that builds out of the bytes.
        archive_entry_set_uid (e, 0);
        archive_entry_set_gid (e, 0);

        ok = ok && archive_write_header (zip, e) == ARCHIVE_OK;
        if (ok && size > 0)
            ok = copyInto (zip, entry.source, size);
        archive_entry_free (e);
    }

    // The close stands first so that it runs even after a failure. It writes the zip's closing
    // directory, so its own result counts too.
    ok = archive_write_close (zip) == ARCHIVE_OK && ok;
    archive_write_free (zip);
    return ok;
}

std::string PackageBuilder::fileNameFor (const std::string& id, const std::string& platform, const std::string& version)
{
    return id + "-" + platform + "-" + sanitised (version) + ".zip";
}

// Gives an empty string for a name that is not a finished file of the cache; "x.zip.part42", still
// being written, has neither ending.
std::string PackageBuilder::cachedFile (const std::string& fileName) const
{
    const auto endsWith = [&fileName] (const std::string& suffix) {
        return fileName.size() > suffix.size() && fileName.compare (fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (! safeName (fileName) || ! (endsWith (".zip") || endsWith (".manifest.json")))
        return {};
    const auto path = dataDir + "/cache/" + fileName;
    std::error_code ec;
    return fs::is_regular_file (path, ec) ? path : std::string();
}

} // namespace vlm
