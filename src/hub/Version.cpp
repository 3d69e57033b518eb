#include "hub/Version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
/** One dot-separated part as a number: white space, an optional minus sign, then its
    leading digits (none reads as 0). */
struct Part
{
    bool negative = false;
    std::string_view digits; // without leading zeros

    explicit Part (std::string_view text)
    {
        while (! text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
            text.remove_prefix (1);

        negative = ! text.empty() && text.front() == '-';
        if (negative)
            text.remove_prefix (1);

        size_t length = 0;
        while (length < text.size() && text[length] >= '0' && text[length] <= '9')
            ++length;

        digits = text.substr (0, length);
        while (! digits.empty() && digits.front() == '0')
            digits.remove_prefix (1);

        if (digits.empty())
            negative = false;
    }

    /** Below zero, zero or above, as this part compares with the other. */
    int compare (const Part& other) const
    {
        if (negative != other.negative)
            return negative ? -1 : 1;

        const auto magnitude = compareMagnitude (other);
        return negative ? -magnitude : magnitude;
    }

private:
    int compareMagnitude (const Part& other) const
    {
        std::uint64_t x = 0, y = 0;
        const auto [endX, errorX] = std::from_chars (digits.data(), digits.data() + digits.size(), x);
        const auto [endY, errorY] = std::from_chars (other.digits.data(), other.digits.data() + other.digits.size(), y);
        juce::ignoreUnused (endX, endY);

        // Within 64 bits (or empty, which reads as 0) the values decide; past them, the longer
        // run of significant digits is the larger number, and equal lengths compare as text.
        const auto fits = [] (std::errc e) { return e == std::errc() || e == std::errc::invalid_argument; };
        if (fits (errorX) && fits (errorY))
            return x < y ? -1 : (x > y ? 1 : 0);

        if (digits.size() != other.digits.size())
            return digits.size() < other.digits.size() ? -1 : 1;

        const auto order = digits.compare (other.digits);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
};

std::vector<std::string_view> partsOf (const std::string& version)
{
    std::vector<std::string_view> parts;
    if (version.empty())
        return parts;

    std::string_view rest (version);
    for (;;)
    {
        const auto dot = rest.find ('.');
        parts.push_back (rest.substr (0, dot));
        if (dot == std::string_view::npos)
            return parts;
        rest.remove_prefix (dot + 1);
    }
}
} // namespace

bool vlm::isNewerVersion (const juce::String& a, const juce::String& b)
{
    const auto textA = a.toStdString(), textB = b.toStdString();
    const auto partsA = partsOf (textA), partsB = partsOf (textB);

    for (size_t i = 0; i < std::max (partsA.size(), partsB.size()); ++i)
    {
        const Part x (i < partsA.size() ? partsA[i] : std::string_view());
        const Part y (i < partsB.size() ? partsB[i] : std::string_view());

        if (const auto order = x.compare (y); order != 0)
            return order > 0;
    }

    return false;
}
