#pragma once

#include "Json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vlm
{

/** Builds the ZIP package of a product for one platform from the source folders in
    <data>/packages/<id>/<platform>/, and caches it in <data>/cache/ by id, platform and version.
    The archive holds exactly the paths named by the product's install list for that platform,
    with fixed timestamps and owners, so the same sources always give the same bytes. */
class PackageBuilder
{
public:
    struct Package
    {
        std::string fileName; // name inside the cache folder, also the last part of its URL
        int64_t size = 0;
        std::string sha256;
        int64_t installedSize = 0; // the files' uncompressed sizes added up

        // The manifest of the package's files (PackageManifest), kept beside it in the cache.
        std::string manifestFileName;
        int64_t manifestSize = 0;
        std::string manifestSha256;
    };

    enum class Outcome
    {
        built,
        noPackage,
        failed
    };

    explicit PackageBuilder (std::string dataDir);

    /** Builds (or reuses) the package; `noPackage` when the product offers nothing for the platform. */
    Outcome build (const Json& product, const std::string& platform, Package& result);

    /** The name a product's package for a platform and version has in the cache. */
    static std::string fileNameFor (const std::string& id, const std::string& platform, const std::string& version);

    /** Full path of a cached package or manifest for a file name from a URL; empty for a name
        that is not ours. */
    std::string cachedFile (const std::string& fileName) const;

    /** The install paths of a product for a platform (entries without "platform" apply to all). */
    static std::vector<std::string> installPaths (const Json& product, const std::string& platform);

    static bool safeRelativePath (const std::string& path);

private:
    /** Fills in the checksums, sizes and manifest of a cached archive: worked out once per
        file (the cache may be rebuilt meanwhile), the manifest written beside it. */
    bool describe (const std::string& zipPath, Package& result);

    struct Description
    {
        std::string identity; // inode, size and modification time of the archive described
        Package package;
    };

    bool writeZip (const std::string& sourceRoot, const std::vector<std::string>& paths, const std::string& destination) const;

    const std::string dataDir;
    std::mutex lock;
    std::map<std::string, Description> descriptions; // by archive file name
};

} // namespace vlm
