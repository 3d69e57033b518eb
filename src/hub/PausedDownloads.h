#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The products whose download the person paused, kept in a small file so that a paused
    download stays paused across a quit or a crash until the person resumes it.

    Disk: its calls run on the installs lane. Each change writes the whole file again through
    the one atomic write.
*/
class PausedDownloads
{
public:
    explicit PausedDownloads (juce::File fileToUse);

    /** The paused products as the file has them; none when it is missing or unreadable. */
    juce::StringArray read() const;

    /** Adds or removes a product; false when the file could not be written. */
    bool set (const juce::String& productId, bool paused) const;

private:
    const juce::File file;
};
