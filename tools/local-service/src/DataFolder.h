#pragma once

#include <string>

namespace vlm
{

/** Creates the data folder (readable by its owner only) and, when it holds no catalogue yet,
    fills it with a copy of the demo data: catalogue.json, news.json and packages/. */
class DataFolder
{
public:
    /** False with a reason in `error` when the folder cannot be prepared. */
    static bool prepare (const std::string& dataDir, const std::string& demoDir, std::string& error);
};

} // namespace vlm
