#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Reference pictures for people to look at, written to <build>/screenshots. They are not
// compared with anything.

inline juce::File screenshotFolder()
{
    // The test runner lives in <build>/tests.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("screenshots");
}

inline bool saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = screenshotFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();

    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
