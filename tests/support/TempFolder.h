#pragma once

#include <juce_core/juce_core.h>

/** A fresh temporary folder, deleted with everything in it when the object goes. */
struct TempFolder
{
    TempFolder() : root (juce::File::createTempFile ("vlm-test")) { root.createDirectory(); }

    /** One inside the given folder, for a test that needs another file system. */
    explicit TempFolder (const juce::File& parent)
        : root (parent.getNonexistentChildFile ("vlm-test", {}, false))
    {
        root.createDirectory();
    }

    ~TempFolder() { root.deleteRecursively(); }

    juce::File operator/ (const char* child) const { return root.getChildFile (child); }

    juce::File root;
};
