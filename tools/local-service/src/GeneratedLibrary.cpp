/*
 * Makes two versions of a synthetic package and the catalogue entries that describe them. prepare
 * runs first: it writes what the cache lacks through writePackage, then passes each version's
 * entry to the package builder. File contents come from a seeded generator and sizes from
 * fileSize, so both depend on nothing but the settings and the file's index. A stamp file beside
 * the packages records those settings and decides at the next start whether they can be reused.
 * product looks at the update file at each call and picks the version to offer.
 */
#include "GeneratedLibrary.h"

#include "PackageBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vlm
{

namespace
{
    constexpr uint64_t mebibyte = uint64_t { 1024 } * 1024;
    constexpr uint64_t seed = 0x564c4d2d67656e31; // "VLM-gen1": change it and every byte changes
    // The description in productAt says "three files" in words, so the two have to change
    // together.
    constexpr int changedInVersion2 = 3;
    constexpr time_t fixedTime = 1704067200; // 2024-01-01, as the built packages carry

    /** splitmix64: fast, and the same stream for the same start on every machine. */
    struct Stream
    {
        uint64_t state;

        uint64_t next()
        {
            // The state advances by a fixed step and the lines below mix a copy of it. Unsigned
            // overflow wraps by definition, which the generator relies on.
            uint64_t z = (state += 0x9e3779b97f4a7c15);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
            z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
            return z ^ (z >> 31);
        }
    };

    // Index 7 gives "Generated Library/file-00007.bin". Five digits are enough: with the 99999
    // files parseSize allows, the file added by version 2 has index 99999.
    std::string fileName (int index)
    {
        std::array<char, 32> name {};
        std::snprintf (name.data(), name.size(), "file-%05d.bin", index);
        return std::string (GeneratedLibrary::folder) + "/" + name.data();
    }

    bool toInt (const std::string& text, int lo, int hi, int& out)
    {
        // Digits only, so signs and spaces are refused, and at most six of them, so atoi cannot
        // overflow.
        if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 6)
            return false;
        const auto value = std::atoi (text.c_str());
        if (value < lo || value > hi)
            return false;
        out = value;
        return true;
    }

    using Writer = std::unique_ptr<archive, decltype (&archive_write_free)>;

    // Time, owner and permissions are fixed, so nothing from the machine or the moment of writing
    // enters the entry. The size has to equal what addData writes afterwards.
    bool addHeader (archive* zip, const std::string& name, bool directory, uint64_t size)
    {
        const std::unique_ptr<archive_entry, decltype (&archive_entry_free)> entry (archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname (entry.get(), name.c_str());
        archive_entry_set_filetype (entry.get(), directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm (entry.get(), directory ? 0755 : 0644);
        archive_entry_set_size (entry.get(), static_cast<la_int64_t> (size));
        archive_entry_set_mtime (entry.get(), fixedTime, 0);
        archive_entry_set_uid (entry.get(), 0);
        archive_entry_set_gid (entry.get(), 0);
        return archive_write_header (zip, entry.get()) == ARCHIVE_OK;
    }

    bool addData (archive* zip, Stream stream, uint64_t size)
    {
        std::array<uint64_t, 8192> buffer {};
        for (uint64_t left = size; left > 0;)
        {
            for (auto& word : buffer)
                word = stream.next();
            // The buffer holds 65536 bytes and is refilled whole, but the last piece is cut to
            // what is left: 100000 bytes go out as 65536 and 34464.
            const auto piece = static_cast<size_t> (std::min<uint64_t> (left, sizeof (buffer)));
            if (archive_write_data (zip, buffer.data(), piece) != static_cast<la_ssize_t> (piece))
                return false;
            left -= piece;
        }
        return true;
    }
} // namespace

GeneratedLibrary::GeneratedLibrary (std::string dir, int fileCount, int mib, std::string update, std::string to)
    : dataDir (std::move (dir)), files (fileCount), mebibytes (mib), updateFile (std::move (update)), destination (std::move (to))
{
}

// Both numbers count only when this returns true: "10:x" fails after fileCount has already been
// set to 10.
bool GeneratedLibrary::parseSize (const std::string& text, int& fileCount, int& mib)
{
    const auto colon = text.find (':');
    return colon != std::string::npos && toInt (text.substr (0, colon), 1, 99999, fileCount) && toInt (text.substr (colon + 1), 1, 65536, mib);
}

// Needs at least one file, as it divides by the count. With 3 files and 1 MiB, 1048576 bytes leave
// a remainder of 1: file 0 gets 349526 bytes, files 1 and 2 get 349525, and index 3 is clamped to
// 2 and gets 349525 too.
uint64_t GeneratedLibrary::fileSize (int index) const
{
    // The total split evenly; the first files take the remainder. The file version 2 adds
    // is as large as the last one.
    const uint64_t total = static_cast<uint64_t> (mebibytes) * mebibyte;
    const auto count = static_cast<uint64_t> (files);
    const auto i = static_cast<uint64_t> (std::min (index, files - 1));
    return total / count + (i < total % count ? 1 : 0);
}

Json GeneratedLibrary::productAt (const std::string& version) const
{
    return Json {
        { "id", id },
        { "name", "Generated Library" },
        { "tagline", "Generated test data: " + std::to_string (files) + " files, " + std::to_string (mebibytes) + " MiB" },
        { "description", "Random-looking files made by the local service for benchmarks and tests. Version 2.0.0 changes three files and adds one." },
        { "version", version },
        { "image", "" },
        { "price", { { "cents", 0 }, { "currency", "EUR" } } },
        { "category", destination == "reaktor" ? "reaktor" : "app" },
        { "for_sale", true },
        { "platforms", Json::array ({ "linux" }) },
        { "install", Json::array ({ Json { { "platform", "linux" }, { "path", folder }, { "to", destination } } }) },
    };
}

Json GeneratedLibrary::product() const
{
    // With an error code exists does not throw; a path that cannot be checked counts as absent and
    // gives 1.0.0.
    std::error_code ec;
    return productAt (! updateFile.empty() && fs::exists (updateFile, ec) ? "2.0.0" : "1.0.0");
}

// Here destination is the path of the zip to write and hides the member of that name, which is an
// install folder key.
bool GeneratedLibrary::writePackage (int version, const std::string& destination) const
{
    Writer zip (archive_write_new(), &archive_write_free);
    archive_write_set_format_zip (zip.get());
    // Stored: the bytes do not compress, and a benchmark should measure copying, not inflating.
    bool ok = archive_write_set_options (zip.get(), "zip:compression=store") == ARCHIVE_OK
              && archive_write_open_filename (zip.get(), destination.c_str()) == ARCHIVE_OK
              && addHeader (zip.get(), std::string (folder) + "/", true, 0);

    const int count = version == 1 ? files : files + 1;
    for (int i = 0; ok && i < count; ++i)
    {
        // Each file's bytes start from its own point of the stream; a changed file from another.
        const bool changed = version == 2 && i < changedInVersion2;
        // The index is widened before the shift, as 99999 shifted by 20 bits does not fit in 32.
        // The shift leaves the low 20 bits zero and the constant for changed files sets some of
        // them, so a changed file's start differs from that of every unchanged one.
        const Stream stream { seed ^ (static_cast<uint64_t> (i) << 20) ^ (changed ? 0xc0ffee : 0) };
        // A file has the same size in both versions, so an update of the first three alters their
        // bytes but not their lengths.
        ok = addHeader (zip.get(), fileName (i), false, fileSize (i)) && addData (zip.get(), stream, fileSize (i));
    }
    // Closing comes first in the condition so that it also runs after a failure. It writes the
    // zip's directory, so an error here spoils the package too.
    ok = archive_write_close (zip.get()) == ARCHIVE_OK && ok;
    return ok;
}

bool GeneratedLibrary::prepare (PackageBuilder& packages, std::string& error) const
{
    const auto cache = dataDir + "/cache";
    const auto stampPath = cache + "/" + id + ".sizes";
    const auto stamp = std::to_string (files) + ":" + std::to_string (mebibytes) + ":" + std::to_string (seed) + "\n";

    std::error_code ec;
    fs::create_directories (cache, ec);
    std::stringstream previous;
    // A missing stamp reads as empty text, which differs from any stamp, so both packages are
    // written.
    previous << std::ifstream (stampPath).rdbuf();

    for (const int version : { 1, 2 })
    {
        const auto product = productAt (version == 1 ? "1.0.0" : "2.0.0");
        // Named by the builder's own rule, because build below is given the product and platform
        // but not this path.
        const auto target = cache + "/" + PackageBuilder::fileNameFor (id, "linux", stringOf (product["version"]));
        // The stamp alone is not enough: if one package was deleted since, just that one is
        // written again.
        if (previous.str() != stamp || ! fs::exists (target, ec))
        {
            // Written beside the target and then renamed, so a half-written zip does not appear
            // under the final name. The process id keeps two running services from sharing a
            // temporary file.
            const auto temporary = target + ".part" + std::to_string (::getpid());
            bool written = writePackage (version, temporary);
            if (written)
            {
                fs::rename (temporary, target, ec);
                written = ! ec;
            }
            if (! written)
            {
                fs::remove (temporary, ec);
                error = "cannot write the generated package " + target;
                return false;
            }
        }
        // Done for reused packages as well, so the builder gets both versions at each start.
        PackageBuilder::Package package;
        if (packages.build (product, "linux", package) != PackageBuilder::Outcome::built)
        {
            error = "cannot describe the generated package " + target;
            return false;
        }
    }

    // Last, so that an interrupted generation is done again at the next start.
    std::ofstream (stampPath, std::ios::trunc) << stamp;
    return true;
}

} // namespace vlm
