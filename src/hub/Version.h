#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** True when version a is newer than version b, compared part by part as numbers ("1.10"
    is newer than "1.9"; a missing part counts as 0; a part's leading digits are its value). */
bool isNewerVersion (const juce::String& a, const juce::String& b);
} // namespace vlm
