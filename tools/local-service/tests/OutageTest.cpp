// An outage staged through --outage-file: 503 with Retry-After while the file exists, on every
// path or on the token renewal only, and normal answers again once it is gone; the file's first
// line may choose the status and the Retry-After, in seconds or as a date.

#include "OutageFile.h"
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace vlm;
using namespace vlm::test;

namespace
{
// One service keeps running while the outage file is rewritten between requests, so every table
// row also shows that a change takes effect without a restart. The first two tests walk through
// file contents and compare the answer of the token renewal with that of another path, which tells
// a limited outage from a full one. The last test checks the date format directly, without a
// service.
struct OutageCase
{
    const char* content; // nullptr: no file
    int loginStatus, refreshStatus;
};

void writeOutageFile (const std::string& path, const char* content)
{
    // Removing first makes nullptr mean no file, while an empty string still creates an empty one.
    // The stream is a temporary, closed at the end of its statement, so the content is on disk
    // before the next request.
    std::filesystem::remove (path);
    if (content != nullptr)
        std::ofstream (path) << content;
}
} // namespace

TEST (OutageTest, FileDecidesWhichPathsAnswer503)
{
    const auto outage = (std::filesystem::temp_directory_path() / ("vlm-outage-" + std::to_string (::getpid()))).string();
    LocalServiceProcess service ({ "--outage-file", outage });
    const ServiceClient client (service);

    // Has to come before any outage is written, since the login would otherwise be refused and
    // there would be no token to renew.
    const auto tokens = client.login ("demo@velmora.example", "velmora-demo");
    ASSERT_FALSE (tokens.refresh.empty());
    auto refreshToken = tokens.refresh;

    // The row without a file comes last and renews with the token from the first login. It must
    // still be good, so the three refused renewals before it may not have used it up.
    const OutageCase cases[] = {
        { "refresh\n", 200, 503 },
        { "", 503, 503 },
        { "all", 503, 503 },
        { nullptr, 200, 200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content == nullptr ? "no file" : c.content);
        writeOutageFile (outage, c.content);

        const auto login = client.post ("/v1/auth/login", Json { { "email", "demo@velmora.example" }, { "password", "velmora-demo" } });
        EXPECT_EQ (login.status, c.loginStatus);

        const auto renewal = client.post ("/v1/auth/refresh", Json { { "refresh_token", refreshToken } });
        EXPECT_EQ (renewal.status, c.refreshStatus);
        if (renewal.status == 503)
        {
            // 120 seconds is the default when the file names no number.
            EXPECT_EQ (renewal.header ("Retry-After"), "120");
            EXPECT_EQ (renewal.errorCode(), "internal");
        }
        else if (renewal.status == 200)
        {
            // A successful renewal hands out a new token, kept so that a later row could renew
            // again.
            refreshToken = stringOf (member (renewal.json, "refresh_token"));
        }
    }
    std::filesystem::remove (outage);
}

TEST (OutageTest, FirstLineChoosesScopeStatusAndRetryAfter)
{
    const auto outage = (std::filesystem::temp_directory_path() / ("vlm-outage-words-" + std::to_string (::getpid()))).string();
    LocalServiceProcess service ({ "--outage-file", outage });
    const ServiceClient client (service);

    struct WordsCase
    {
        const char* content;
        int newsStatus, refreshStatus;
        const char* code; // of the refused renewal
        long long retryAfter; // seconds, or seconds ahead of now when sent as a date
        bool asDate;
    };
    // The words are scope, status, seconds and "date", and may be left out: "408 7" has no scope
    // and hits every path, "refresh 401" has no seconds and gets 120. A 0 is sent as 0, not
    // replaced by the default. Extra blanks are skipped, and a second line is not read.
    const WordsCase cases[] = {
        { "refresh 429 3\n", 200, 429, "rate_limited", 3, false },
        { "refresh 401", 200, 401, "unauthorized", 120, false },
        { "all 503 120 date", 503, 503, "internal", 120, true },
        { "all 500 0", 500, 500, "internal", 0, false },
        { "408 7", 408, 408, "request_timeout", 7, false },
        { "refresh 502 600 date\nignored second line", 200, 502, "internal", 600, true },
        { "all 404", 404, 404, "not_found", 120, false },
        { "all 302", 503, 503, "internal", 302, false }, // below 400: the seconds
        { "  all   418  ", 418, 418, "invalid_request", 120, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        writeOutageFile (outage, c.content);

        EXPECT_EQ (client.get ("/v1/news").status, c.newsStatus);

        // The service reads its clock somewhere between these two moments, so they bound the date
        // it may send.
        const auto before = std::chrono::system_clock::now();
        // The token is not a real one, yet the staged status is expected, so the outage must be
        // answered before the token is looked at.
        const auto renewal = client.post ("/v1/auth/refresh", Json { { "refresh_token", "anything" } });
        const auto after = std::chrono::system_clock::now();
        EXPECT_EQ (renewal.status, c.refreshStatus);
        EXPECT_EQ (renewal.errorCode(), c.code);

        const auto retryAfter = renewal.header ("Retry-After");
        if (! c.asDate)
        {
            EXPECT_EQ (retryAfter, std::to_string (c.retryAfter));
            continue;
        }
        std::tm parts {};
        const char* end = ::strptime (retryAfter.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
        // strptime stops after the last character it matched, so anything left over means a
        // malformed date.
        ASSERT_TRUE (end != nullptr && *end == '\0') << "not an HTTP date: " << retryAfter;
        // strptime also accepts a day without its leading zero, as in "6 Nov"; the fixed length
        // catches that.
        EXPECT_EQ (retryAfter.size(), std::string ("Sun, 06 Nov 1994 08:49:37 GMT").size()) << retryAfter;
        // timegm reads the parts as UTC, where mktime would shift them by the local time zone.
        const auto when = std::chrono::system_clock::from_time_t (::timegm (&parts));
        // The date has whole seconds only, so the lower bound is rounded down. With a request at
        // 10.7 s and a wait of 120, the date may say 130, which is less than 130.7.
        EXPECT_GE (when, std::chrono::floor<std::chrono::seconds> (before) + std::chrono::seconds (c.retryAfter)) << retryAfter;
        EXPECT_LE (when, after + std::chrono::seconds (c.retryAfter)) << retryAfter;
    }
    std::filesystem::remove (outage);
    EXPECT_EQ (client.get ("/v1/news").status, 200);
}

TEST (OutageTest, HttpDateIsAnImfFixdate)
{
    using std::chrono::system_clock;
    EXPECT_EQ (OutageFile::httpDate (system_clock::from_time_t (784111777)), "Sun, 06 Nov 1994 08:49:37 GMT");
    // A leap day in a century year, which exists only because 2000 is divisible by 400.
    EXPECT_EQ (OutageFile::httpDate (system_clock::from_time_t (951782400)), "Tue, 29 Feb 2000 00:00:00 GMT");
    EXPECT_EQ (OutageFile::httpDate (system_clock::from_time_t (0)), "Thu, 01 Jan 1970 00:00:00 GMT");
}
