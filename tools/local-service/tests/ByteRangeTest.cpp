// How a Range header maps onto a file of known size.

#include "ByteRange.h"

#include <gtest/gtest.h>

using vlm::ByteRange;

// Runs one table of headers through ByteRange::fromHeader with a known size, so a new rule needs
// only a new row.
TEST (ByteRangeTest, HeadersMapOntoTheFile)
{
    using Kind = ByteRange::Kind;
    struct Case
    {
        const char* header;
        uint64_t size;
        Kind kind;
        // Both ends are inclusive. They are compared only for Kind::part, so the zeros in the
        // other rows check nothing.
        uint64_t first, last;
    };
    // Three outcomes share the table. A readable range is clipped to the file: of 100 bytes,
    // "bytes=-30" gives 100 - 30 = 70 up to 99, and "bytes=10-500" ends at 99. A start at or past
    // the size is unsatisfiable, even when the number overflows 64 bits. Malformed, reversed or
    // multiple ranges fall back to the whole file.
    const std::vector<Case> cases {
        { "", 100, Kind::whole, 0, 0 },
        { "bytes=0-", 100, Kind::part, 0, 99 },
        { "bytes=42-", 100, Kind::part, 42, 99 },
        { "bytes=99-", 100, Kind::part, 99, 99 },
        { "bytes=100-", 100, Kind::unsatisfiable, 0, 0 },
        { "bytes=18446744073709551615-", 100, Kind::unsatisfiable, 0, 0 },
        { "bytes=99999999999999999999999-", 100, Kind::unsatisfiable, 0, 0 },
        { "bytes=10-19", 100, Kind::part, 10, 19 },
        { "bytes=10-10", 100, Kind::part, 10, 10 },
        { "bytes=10-500", 100, Kind::part, 10, 99 },
        { "bytes=10-99999999999999999999999", 100, Kind::part, 10, 99 },
        { "bytes=100-200", 100, Kind::unsatisfiable, 0, 0 },
        { "bytes=-1", 100, Kind::part, 99, 99 },
        { "bytes=-30", 100, Kind::part, 70, 99 },
        { "bytes=-500", 100, Kind::part, 0, 99 },
        { "bytes=-0", 100, Kind::unsatisfiable, 0, 0 },
        { "bytes= 5 - 9 ", 100, Kind::part, 5, 9 },
        { "bytes=19-10", 100, Kind::whole, 0, 0 },
        { "bytes=0-1,5-6", 100, Kind::whole, 0, 0 },
        { "bytes=", 100, Kind::whole, 0, 0 },
        { "bytes=-", 100, Kind::whole, 0, 0 },
        { "bytes=a-", 100, Kind::whole, 0, 0 },
        { "bytes=+5-", 100, Kind::whole, 0, 0 },
        { "bytes=5", 100, Kind::whole, 0, 0 },
        { "Bytes=5-", 100, Kind::whole, 0, 0 },
        { "items=0-5", 100, Kind::whole, 0, 0 },
        { "bytes=0-", 0, Kind::unsatisfiable, 0, 0 },
        { "bytes=-5", 0, Kind::unsatisfiable, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto range = ByteRange::fromHeader (c.header, c.size);
        EXPECT_EQ (range.kind, c.kind) << c.header << " of " << c.size;
        // A wrong kind has already been reported above, so the bounds are skipped then to avoid
        // follow-on failures.
        if (c.kind == Kind::part && range.kind == Kind::part)
        {
            EXPECT_EQ (range.first, c.first) << c.header;
            EXPECT_EQ (range.last, c.last) << c.header;
            // With inclusive ends 10-19 is 19 - 10 + 1 = 10 bytes, and 10-10 is one.
            EXPECT_EQ (range.length(), c.last - c.first + 1) << c.header;
        }
    }
}
