/*
 * Parses and prints JSON without throwing on bad input, and reads values through accessors that
 * give a neutral default on a wrong type. Their results can be nested, since a missing level
 * yields a shared null that the next accessor accepts.
 */
#include "Json.h"

#include <limits>

namespace vlm
{

namespace
{
    // Returned by reference, so these need static lifetime.
    const Json nullJson;
    const Json emptyArray = Json::array();
    const std::string emptyString;
} // namespace

std::optional<Json> parseJson (const std::string& text, int maxDepth)
{
    // The parser itself is not recursive; the depth limit keeps what it builds shallow.
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&tooDeep, maxDepth] (int depth, Json::parse_event_t event, Json&) {
        // The outermost container has depth 0: with maxDepth 2, two levels pass and the third is
        // refused.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= maxDepth)
        {
            // Parsing goes on after a drop, so without this flag the document would be returned
            // with a part missing.
            tooDeep = true;
            return false; // dropped, so nothing below it is kept
        }
        return true;
    };

    try
    {
        auto value = Json::parse (text, limitDepth, false);
        if (tooDeep || value.is_discarded())
            return std::nullopt;
        return value;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::string dumpJson (const Json& value)
{
    return value.dump (-1, ' ', false, Json::error_handler_t::replace);
}

// The result may refer into `value` and must not outlive it.
const Json& member (const Json& value, const std::string& key)
{
    if (! value.is_object())
        return nullJson;
    const auto found = value.find (key);
    return found != value.end() ? *found : nullJson;
}

const Json& elementsOf (const Json& value)
{
    return value.is_array() ? value : emptyArray;
}

const std::string& stringOf (const Json& value)
{
    return value.is_string() ? value.get_ref<const std::string&>() : emptyString;
}

int64_t integerOf (const Json& value)
{
    // Must come first, since is_number_integer() is also true for unsigned values.
    // 9223372036854775808 is one above the int64_t maximum and gives 0 instead of wrapping to a
    // negative number.
    if (value.is_number_unsigned())
    {
        const auto v = value.get<uint64_t>();
        return v <= static_cast<uint64_t> (std::numeric_limits<int64_t>::max()) ? static_cast<int64_t> (v) : 0;
    }
    return value.is_number_integer() ? value.get<int64_t>() : 0;
}

} // namespace vlm
