#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** Deepest nesting of arrays and objects that outside JSON may have. JUCE's parser recurses
        once per level with no bound of its own, so deeper text could exhaust the stack. */
constexpr int maxJsonDepth = 256;

/** Parses JSON that comes from outside the program (service answers, files on disk).
        Text nested deeper than maxJsonDepth counts as text that does not parse: a void result. */
juce::var parseJson (const juce::String& text);

/** A JSON object with the given properties, in the given order. */
juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> properties);
} // namespace vlm
