#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vlm
{

/** An outage staged through a file: while the file exists, requests are refused. Its first
    line holds up to four words, each optional, in this order:

        [refresh|all] [STATUS] [SECONDS] [date]

    "refresh" refuses only POST /v1/auth/refresh, "all" (the default) every path; STATUS is
    the answer's status, 400 to 599 (default 503); SECONDS the Retry-After (default 120),
    sent as that many seconds, or with "date" as the HTTP date that many seconds ahead. A
    word that does not fit keeps its default and ends the reading of the line. */
class OutageFile
{
public:
    struct Plan
    {
        bool refreshOnly = false;
        int status = 503;
        int64_t retryAfterSeconds = 120;
        bool retryAfterAsDate = false;

        /** True when the outage refuses a request for this path. */
        bool covers (const std::string& path) const { return ! refreshOnly || path == "/v1/auth/refresh"; }

        /** The Retry-After header's value for an answer given at `now`. */
        std::string retryAfter (std::chrono::system_clock::time_point now) const;
    };

    /** The plan of the file at `path`; empty while there is no such file. */
    static std::optional<Plan> read (const std::string& path);

    /** The plan a first line describes. */
    static Plan parse (const std::string& firstLine);

    /** An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), always in English. */
    static std::string httpDate (std::chrono::system_clock::time_point when);
};

} // namespace vlm
