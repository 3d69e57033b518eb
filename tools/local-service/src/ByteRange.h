#pragma once

#include <cstdint>
#include <string>

namespace vlm
{

/** What a Range header asks of a file of a known size. Only one range of bytes is served
    ("bytes=N-", "bytes=N-M", "bytes=-N"); anything else is answered with the whole file,
    which HTTP allows. */
struct ByteRange
{
    enum class Kind
    {
        whole, // no usable Range header: 200 with everything
        part, // 206 with [first, last]
        unsatisfiable // 416: starts at or beyond the end, or asks for no bytes
    };

    Kind kind = Kind::whole;
    uint64_t first = 0, last = 0; // inclusive, within the file, for `part`

    uint64_t length() const { return last - first + 1; }

    static ByteRange fromHeader (const std::string& header, uint64_t size);
};

} // namespace vlm
