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

/** The first `count` elements of the array held under `key` by the top-level object of `json`,
    as the text of a JSON array, found without parsing the rest: a large file's first screen can
    show before the whole file is parsed. Empty when the array holds no more than `count`
    elements, or when the text is not shaped so within its first elements; the elements
    themselves are not checked (parse the result). */
juce::String leadingArrayElements (const juce::String& json, const char* key, int count);

/** A JSON object with the given properties, in the given order. */
juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> properties);
} // namespace vlm
