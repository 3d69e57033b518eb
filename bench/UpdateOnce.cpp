// The hub's side of the verify, partial-update and repair benchmarks: one install from a
// download information (as the service's download endpoint answers it, manifest included),
// or one check of what an install placed, and exits.
//
//   vlm_update_once install SCRATCH INFO.json PRODUCT ITEM:KEY... [--suspects LIST]
//   vlm_update_once quick|deep SCRATCH PRODUCT [--findings LIST]
//
// The downloads, the registry and the destination folders (vst3, apps, reaktor) live in
// SCRATCH. An install into a SCRATCH that holds an earlier install of PRODUCT is an update, or
// a repair of the same version when LIST names suspect files (absolute paths, one a line).
//
// An install prints one line: "seconds S patched 0|1 range_bytes N peak_extra_bytes N", where
// the peak is the most the files below SCRATCH took on disk (allocated blocks) during the
// install beyond what they took before it, sampled every few milliseconds on a thread of its
// own. A check prints "seconds S outcome O missing N damaged N" and writes the missing then
// the damaged paths to the findings LIST, one a line.

#include "installer/Installer.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace
{
Installer::Paths pathsBelow (const juce::File& scratch)
{
    Installer::Paths paths;
    paths.vst3 = scratch.getChildFile ("vst3");
    paths.apps = scratch.getChildFile ("apps");
    paths.reaktor = scratch.getChildFile ("reaktor");
    paths.downloads = scratch.getChildFile ("downloads");
    paths.registry = scratch.getChildFile ("support/installed.json");
    return paths;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The bytes the files below a folder occupy on disk. Files come and go while an install runs:
// one that vanishes between the listing and its lstat counts for nothing.
juce::int64 allocatedBytesBelow (const std::filesystem::path& folder)
{
    juce::int64 total = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it (folder, std::filesystem::directory_options::skip_permission_denied, error), end;
         it != end;
         it.increment (error))
    {
        struct stat info
        {
        };
        if (::lstat (it->path().c_str(), &info) == 0 && S_ISREG (info.st_mode))
            total += static_cast<juce::int64> (info.st_blocks) * 512;
    }
    return total;
}

// Samples the disk use below a folder until destroyed, keeping the highest.
class DiskPeak
{
public:
    explicit DiskPeak (const juce::File& folder)
        : root (folder.getFullPathName().toStdString()), before (allocatedBytesBelow (root)), peak (before)
    {
        sampler = std::thread ([this] {
            while (! stop.load())
            {
                peak = std::max (peak.load(), allocatedBytesBelow (root));
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    ~DiskPeak() { finish(); }

    DiskPeak (const DiskPeak&) = delete;
    DiskPeak& operator= (const DiskPeak&) = delete;

    /** Stops the sampling, with one last look; the peak beyond the start. */
    juce::int64 finish()
    {
        if (sampler.joinable())
        {
            stop = true;
            sampler.join();
            peak = std::max (peak.load(), allocatedBytesBelow (root));
        }
        return peak - before;
    }

private:
    const std::filesystem::path root;
    const juce::int64 before;
    std::atomic<juce::int64> peak;
    std::atomic<bool> stop { false };
    std::thread sampler;
};

int install (const juce::File& scratch, const juce::File& infoFile, const juce::String& product, const juce::StringArray& rest)
{
    const auto info = juce::JSON::parse (infoFile);
    AnnouncedManifest manifest;
    if (! info.isObject() || ! AnnouncedManifest::fromVar (info["manifest"], manifest))
    {
        std::cerr << "vlm_update_once: " << infoFile.getFullPathName() << " is no download information with a manifest" << std::endl;
        return 2;
    }

    juce::Array<Installer::Item> items;
    InstallPatch patch;
    for (int i = 0; i < rest.size(); ++i)
    {
        if (rest[i] == "--suspects" && i + 1 < rest.size())
            juce::File (rest[++i]).readLines (patch.suspectFiles);
        else
            items.add ({ rest[i].upToLastOccurrenceOf (":", false, false), rest[i].fromLastOccurrenceOf (":", false, false) });
    }
    patch.suspectFiles.removeEmptyStrings();

    scratch.createDirectory();
    const Installer installer (pathsBelow (scratch));
    const std::atomic<bool> never { false };

    DiskPeak disk (scratch);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = installer.install (
        product,
        info["version"].toString(),
        info["url"].toString(),
        static_cast<juce::int64> (info["size"]),
        info["sha256"].toString(),
        items,
        [] (double, const juce::String&) {},
        never,
        0,
        nullptr,
        nullptr,
        manifest,
        &patch);
    const auto seconds = secondsSince (start);
    const auto peakExtra = disk.finish();

    if (outcome.isNotEmpty())
    {
        std::cerr << "vlm_update_once: " << outcome.toStdString() << std::endl;
        return 1;
    }
    std::cout << "seconds " << seconds << " patched " << (patch.patched ? 1 : 0) << " range_bytes " << patch.rangeBytes << " peak_extra_bytes " << peakExtra << std::endl;
    return 0;
}

const char* outcomeName (InstalledCheck::Outcome outcome)
{
    switch (outcome)
    {
        case InstalledCheck::Outcome::checked:
            return "checked";
        case InstalledCheck::Outcome::nothingKept:
            return "nothing-kept";
        case InstalledCheck::Outcome::busy:
            return "busy";
        case InstalledCheck::Outcome::cancelled:
            return "cancelled";
    }
    return "unknown";
}

int check (bool deep, const juce::File& scratch, const juce::String& product, const juce::StringArray& rest)
{
    const Installer installer (pathsBelow (scratch));
    const std::atomic<bool> never { false };

    const auto start = std::chrono::steady_clock::now();
    const auto result = deep ? installer.deepCheck (
                            product, [] (double) {}, never)
                             : installer.quickCheck (product);
    const auto seconds = secondsSince (start);

    const auto findings = rest.indexOf ("--findings");
    if (findings >= 0 && findings + 1 < rest.size())
    {
        juce::StringArray lines (result.missing);
        lines.addArray (result.damaged);
        if (! juce::File (rest[findings + 1]).replaceWithText (lines.joinIntoString ("\n") + (lines.isEmpty() ? "" : "\n"), false, false, "\n"))
        {
            std::cerr << "vlm_update_once: cannot write " << rest[findings + 1] << std::endl;
            return 2;
        }
    }

    std::cout << "seconds " << seconds << " outcome " << outcomeName (result.outcome) << " missing " << result.missing.size() << " damaged " << result.damaged.size() << std::endl;
    return result.outcome == InstalledCheck::Outcome::checked ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto command = args[0];
    if (command == "install" && args.size() >= 5)
        return install (juce::File (args[1]), juce::File (args[2]), args[3], juce::StringArray (args.begin() + 4, args.size() - 4));
    if ((command == "quick" || command == "deep") && args.size() >= 3)
        return check (command == "deep", juce::File (args[1]), args[2], juce::StringArray (args.begin() + 3, args.size() - 3));

    std::cerr << "usage: vlm_update_once install SCRATCH INFO.json PRODUCT ITEM:KEY... [--suspects LIST]\n"
                 "       vlm_update_once quick|deep SCRATCH PRODUCT [--findings LIST]"
              << std::endl;
    return 2;
}
