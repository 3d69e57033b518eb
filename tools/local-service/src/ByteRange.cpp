/*
 * Parses a Range header into the span of bytes to send. Input outside the supported forms returns
 * the default `whole`, while a well-formed range that selects nothing in the file is
 * unsatisfiable.
 */
#include "ByteRange.h"

#include <charconv>
#include <limits>

namespace vlm
{

namespace
{
    /** Decimal digits only; values beyond 64 bits count as "beyond any file". */
    bool number (const std::string& text, uint64_t& out)
    {
        if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos)
            return false;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), out);
        // On overflow from_chars leaves `out` unchanged but still moves past all the digits, so
        // the check below succeeds with the maximum value.
        if (error == std::errc::result_out_of_range)
            out = std::numeric_limits<uint64_t>::max();
        return end == text.data() + text.size();
    }

    std::string trimmed (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t");
        if (first == std::string::npos)
            return {};
        return text.substr (first, text.find_last_not_of (" \t") - first + 1);
    }
} // namespace

ByteRange ByteRange::fromHeader (const std::string& header, uint64_t size)
{
    ByteRange range;
    const std::string unit = "bytes=";
    if (header.size() <= unit.size() || header.compare (0, unit.size(), unit) != 0)
        return range;
    const auto rangeSet = trimmed (header.substr (unit.size()));
    const auto dash = rangeSet.find ('-');
    if (dash == std::string::npos || rangeSet.find (',') != std::string::npos)
        return range;

    const auto from = trimmed (rangeSet.substr (0, dash));
    const auto to = trimmed (rangeSet.substr (dash + 1));
    uint64_t a = 0, b = 0;

    if (from.empty())
    {
        // The last N bytes.
        if (! number (to, b))
            return range;
        if (b == 0 || size == 0)
            return { Kind::unsatisfiable, 0, 0 };
        // With size 2000, "-500" gives 1500 to 1999, and "-5000" starts at 0 instead of wrapping
        // below zero.
        return { Kind::part, b >= size ? 0 : size - b, size - 1 };
    }

    if (! number (from, a) || (! to.empty() && ! number (to, b)))
        return range;
    if (! to.empty() && b < a)
        return range; // not a valid range: ignored
    if (a >= size)
        return { Kind::unsatisfiable, 0, 0 };
    // An end past the file is cut: "1500-9999" of 2000 bytes gives 1500 to 1999. Since a < size
    // here, size is at least 1 and size - 1 cannot wrap.
    return { Kind::part, a, to.empty() || b >= size ? size - 1 : b };
}

} // namespace vlm
