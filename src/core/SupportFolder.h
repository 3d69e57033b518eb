#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** The folder of the hub's own files: the user's application-data folder joined with "Velmora/Hub". */
inline juce::File supportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Velmora/Hub");
}
} // namespace vlm
