#pragma once

#include "Json.h"

#include <cstdint>
#include <string>

namespace vlm
{

class PackageBuilder;

/** A product made up for benchmarks and tests: "generated-library", a Linux application whose
    version 1.0.0 package holds `files` stored (uncompressed) files of random-looking bytes,
    `mebibytes` MiB in all, the same on every run. Version 2.0.0 changes the first 3 files and
    adds one more; the catalogue offers it while `updateFile` exists.

    Both packages are written once into the cache of the data folder, at start, and are then
    served as any other package. */
class GeneratedLibrary
{
public:
    static constexpr const char* id = "generated-library";
    static constexpr const char* folder = "Generated Library"; // the package's one top-level item

    /** destination: the install folder key, "app" or "reaktor"; the category follows it. */
    GeneratedLibrary (std::string dataDir, int files, int mebibytes, std::string updateFile, std::string destination = "app");

    /** Writes both packages into the cache unless they are there from an earlier run with
        the same sizes, and has the builder describe them. False, with the reason, on failure. */
    bool prepare (PackageBuilder& packages, std::string& error) const;

    /** The catalogue entry, at version 2.0.0 while the update file exists. */
    Json product() const;

    /** The catalogue entry at a given version ("1.0.0" or "2.0.0"). */
    Json productAt (const std::string& version) const;

    /** Reads "FILES:MIB" (1 to 99999 files, 1 to 65536 MiB). */
    static bool parseSize (const std::string& text, int& files, int& mebibytes);

private:
    bool writePackage (int version, const std::string& destination) const;
    uint64_t fileSize (int index) const;

    const std::string dataDir;
    const int files;
    const int mebibytes;
    const std::string updateFile;
    const std::string destination;
};

} // namespace vlm
