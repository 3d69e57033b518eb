#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** The path with every symbolic link resolved, or an empty File when it does not exist. */
juce::File realPathOf (const juce::File& file);

/** Creates a folder with its ancestors. Unlike File::createDirectory, an ancestor made at
        the same moment by another thread counts as made, not as a failure. */
bool ensureFolder (const juce::File& folder);

/** Renames, or copies and deletes when the two places lie on different file systems. */
bool moveItem (const juce::File& from, const juce::File& to);
} // namespace vlm
