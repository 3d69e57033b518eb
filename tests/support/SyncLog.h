#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/stat.h>
#include <vector>

//==============================================================================
/** One call the sync recorder (tests/crash/SyncRecorder.c) logged: a flush or a rename. */
struct SyncCall
{
    juce::String name; // syncfs, fsync, rename, renameat...
    bool succeeded = false;
    juce::uint64 device = 0; // of the flushed file, or of the rename destination's folder
    juce::String path; // the flushed file, or the rename's destination

    /** A rename that took place (a refused one, across file systems say, moved nothing). */
    bool isRename() const { return name.startsWith ("rename") && succeeded; }
};

/** The calls of a recorder's log, in the order they were made. */
inline std::vector<SyncCall> readSyncLog (const juce::File& log)
{
    std::vector<SyncCall> calls;
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() == 4)
            calls.push_back ({ fields[0], fields[1] == "0", static_cast<juce::uint64> (fields[2].getLargeIntValue()), fields[3] });
    }
    return calls;
}

/** The calls as the log has them, one a line, for failure messages. */
inline std::string describeSyncCalls (const std::vector<SyncCall>& calls)
{
    std::string text;
    for (size_t i = 0; i < calls.size(); ++i)
        text += std::to_string (i) + " " + calls[i].name.toStdString() + (calls[i].succeeded ? "" : " (failed)") + " dev " + std::to_string (calls[i].device) + " "
                + calls[i].path.toStdString() + "\n";
    return text;
}

/** The device a path lies on, links followed; 0 when nothing is there. */
inline juce::uint64 deviceOfPath (const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<juce::uint64> (info.st_dev) : 0;
}
