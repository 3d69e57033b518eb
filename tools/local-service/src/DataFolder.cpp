/*
 * Makes the data folder ready for use: it creates the folder if needed, then copies in the demo
 * items unless a catalogue is there. File system errors arrive through an error code and leave as
 * a message.
 */
#include "DataFolder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace vlm
{

bool DataFolder::prepare (const std::string& dataDir, const std::string& demoDir, std::string& error)
{
    std::error_code ec;
    if (! fs::exists (dataDir, ec))
    {
        fs::create_directories (dataDir, ec);
        if (! ec)
            fs::permissions (dataDir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    // `ec` still holds an error from any step above, so it is tested before is_directory
    // overwrites it.
    if (ec || ! fs::is_directory (dataDir, ec))
    {
        error = "cannot create data folder " + dataDir;
        return false;
    }

    if (fs::exists (fs::path (dataDir) / "catalogue.json", ec))
        return true;

    // The catalogue goes last: its presence is what marks the copy as complete.
    for (const char* name : { "packages", "news.json", "catalogue.json" })
    {
        const auto from = fs::path (demoDir) / name;
        const auto to = fs::path (dataDir) / name;
        // Items already present are kept, not overwritten.
        if (fs::exists (to, ec))
            continue;
        fs::copy (from, to, fs::copy_options::recursive, ec);
        if (ec)
        {
            error = "cannot copy demo data " + from.string() + " into " + dataDir + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace vlm
