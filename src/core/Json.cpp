/*
 * Checks and slices JSON text by scanning it character by character, before or instead of a full
 * parse. parseJson lets juce::JSON::parse see a text only after nestsTooDeep has bounded its
 * brackets, while leadingArrayElements walks the raw UTF-8 and returns a piece of it that is still
 * to be parsed. Both scans step over strings, so brackets, commas and quotes inside them do not
 * count.
 */
#include "core/Json.h"

#include <cstring>

namespace vlm
{
namespace
{
    // Counts open brackets in one loop, without recursion, so the check itself uses constant
    // stack. Depth 256 still passes and the 257th open level is refused.
    bool nestsTooDeep (const juce::String& text)
    {
        int depth = 0;
        bool inString = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (inString)
            {
                if (c == '\\')
                {
                    // The escaped character is skipped so that \" does not end the string. The end
                    // test stops the loop's own ++p from stepping past the terminator.
                    ++p;
                    if (p.isEmpty())
                        break;
                }
                else if (c == '"')
                {
                    inString = false;
                }
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxJsonDepth)
                    return true;
            }
            else if (c == ']' || c == '}')
            {
                --depth;
            }
        }

        return false;
    }
} // namespace

juce::var parseJson (const juce::String& text)
{
    if (nestsTooDeep (text))
        return {};

    return juce::JSON::parse (text);
}

juce::String leadingArrayElements (const juce::String& json, const char* key, int count)
{
    const auto* const text = json.toRawUTF8();
    const auto keyLength = std::strlen (key);
    int depth = 0;
    const char* lastKeyStart = nullptr; // the last string closed at depth 1, quotes excluded
    const char* lastKeyEnd = nullptr;
    const char* arrayStart = nullptr; // just past the array's opening bracket
    int elements = 0;

    for (const auto* p = text; *p != 0; ++p)
    {
        const auto c = *p;

        if (c == '"')
        {
            const auto* start = p + 1;
            for (++p; *p != 0 && *p != '"'; ++p)
                if (*p == '\\' && p[1] != 0)
                    ++p;
            if (*p == 0)
                return {};
            if (depth == 1 && arrayStart == nullptr)
                lastKeyStart = start, lastKeyEnd = p;
            continue;
        }

        if (arrayStart == nullptr)
        {
            // A string value can be recorded as the last key too, so equal bytes are not enough;
            // the colon test below settles it.
            if (depth == 1 && c == '[' && lastKeyStart != nullptr && (size_t) (lastKeyEnd - lastKeyStart) == keyLength
                && std::memcmp (lastKeyStart, key, keyLength) == 0)
            {
                // Only the key's own value: nothing but blanks and the colon since the key.
                auto between = juce::String::fromUTF8 (lastKeyEnd + 1, (int) (p - lastKeyEnd - 1)).trim();
                if (between == ":")
                {
                    arrayStart = p + 1;
                    // The object is level 1 and its array level 2, so only commas at depth 2
                    // separate elements.
                    depth = 2;
                    continue;
                }
            }

            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            else if (c == ',' || c == ':')
                continue;
            else if (depth == 1 && ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) c))
                lastKeyStart = lastKeyEnd = nullptr; // a number or literal value
            continue;
        }

        if (c == '{' || c == '[')
        {
            if (++depth > maxJsonDepth)
                return {};
        }
        else if (c == '}' || c == ']')
        {
            if (--depth < 2)
                return {}; // the whole array ends within the count
        }
        else if (c == ',' && depth == 2 && ++elements == count)
        {
            // For {"items":[1,2,3]} and a count of 2, the second comma ends the copy and gives
            // [1,2].
            return "[" + juce::String::fromUTF8 (arrayStart, (int) (p - arrayStart)) + "]";
        }
    }

    return {};
}

juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var takes over the released object by reference count.
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object.release());
}
} // namespace vlm
