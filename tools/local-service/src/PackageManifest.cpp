/*
 * Reads a finished ZIP back into a list of its files, with mode, size and checksum or link target,
 * and renders that list as JSON. The archive is read once, front to back: each header is followed
 * by its own data, hashed in pieces so that no file is held whole in memory. A list exists only if
 * the archive could be read to its end.
 */
#include "PackageManifest.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <array>
#include <memory>

namespace vlm
{

namespace
{
    std::string hexOf (const unsigned char* bytes, size_t size)
    {
        // libsodium writes a terminating zero after the digits, so the buffer is one longer and
        // the zero is dropped: a 32-byte digest needs 65 characters and gives 64.
        std::string hex (size * 2 + 1, '\0');
        sodium_bin2hex (hex.data(), hex.size(), bytes, size);
        hex.pop_back();
        return hex;
    }

    /** SHA-256 of the current entry's data, read in pieces; false when the data cannot be read. */
    bool hashEntryData (archive* zip, std::string& hex, uint64_t& size)
    {
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init (&state);
        std::array<unsigned char, size_t { 64 } * 1024> buffer {};
        size = 0;
        for (;;)
        {
            const auto got = archive_read_data (zip, buffer.data(), buffer.size());
            // Negative is a libarchive error, zero the end of this entry's data.
            if (got < 0)
                return false;
            if (got == 0)
                break;
            crypto_hash_sha256_update (&state, buffer.data(), static_cast<unsigned long long> (got));
            size += static_cast<uint64_t> (got);
        }
        std::array<unsigned char, crypto_hash_sha256_BYTES> digest {};
        crypto_hash_sha256_final (&state, digest.data());
        hex = hexOf (digest.data(), digest.size());
        return true;
    }
} // namespace

std::optional<PackageManifest> PackageManifest::ofZip (const std::string& zipPath)
{
    const std::unique_ptr<archive, decltype (&archive_read_free)> zip (archive_read_new(), &archive_read_free);
    archive_read_support_format_zip (zip.get());
    if (archive_read_open_filename (zip.get(), zipPath.c_str(), size_t { 64 } * 1024) != ARCHIVE_OK)
        return std::nullopt;

    PackageManifest manifest;
    archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header (zip.get(), &header)) == ARCHIVE_OK)
    {
        const auto type = archive_entry_filetype (header);
        if (type == AE_IFDIR)
            continue;
        // One entry of another kind, such as a device, empties the whole result.
        if (type != AE_IFREG && type != AE_IFLNK)
            return std::nullopt;

        Entry entry;
        entry.path = archive_entry_pathname (header);
        entry.mode = static_cast<int> (archive_entry_perm (header));
        if (type == AE_IFLNK)
        {
            const char* target = archive_entry_symlink (header);
            entry.link = target != nullptr ? target : "";
        }
        else if (! hashEntryData (zip.get(), entry.sha256, entry.size))
        {
            return std::nullopt;
        }
        manifest.items.push_back (std::move (entry));
    }
    // The loop stops at a warning or error as well as at the end, and only ARCHIVE_EOF shows that
    // no entry was missed.
    if (status != ARCHIVE_EOF)
        return std::nullopt;
    return manifest;
}

// Links keep the default size of 0, so they add nothing.
uint64_t PackageManifest::installedSize() const
{
    uint64_t total = 0;
    for (const auto& entry : items)
        total += entry.size;
    return total;
}

std::string PackageManifest::text() const
{
    Json entries = Json::array();
    for (const auto& entry : items)
    {
        Json item { { "path", entry.path } };
        if (entry.link.empty())
        {
            item["size"] = entry.size;
            item["sha256"] = entry.sha256;
        }
        else
        {
            item["link"] = entry.link;
        }
        item["mode"] = entry.mode;
        entries.push_back (std::move (item));
    }
    return dumpJson (Json { { "format", 1 }, { "entries", std::move (entries) } });
}

} // namespace vlm
