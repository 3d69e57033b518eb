#pragma once

#include "Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlm
{

/** What a package holds, read back from its ZIP: one entry per file, in the archive's order
    (folders are implied by the paths). As JSON:

        {"format": 1, "entries": [{"path": "...", "size": N, "sha256": "<hex>", "mode": 493}, ...]}

    where a symbolic link carries "link": "<target>" instead of "size" and "sha256". */
class PackageManifest
{
public:
    struct Entry
    {
        std::string path;
        int mode = 0; // permission bits
        uint64_t size = 0;
        std::string sha256; // lower-case hex; empty for a link
        std::string link; // a symbolic link's target; empty for a file
    };

    /** Reads the archive at `zipPath`, hashing every file in it; empty when it is not a readable ZIP. */
    static std::optional<PackageManifest> ofZip (const std::string& zipPath);

    const std::vector<Entry>& entries() const noexcept { return items; }

    /** The sum of the files' uncompressed sizes. */
    uint64_t installedSize() const;

    /** The manifest's JSON text, the same for the same archive. */
    std::string text() const;

private:
    std::vector<Entry> items;
};

} // namespace vlm
