// A service held to a package rate sends each package answer, whole or a range, no faster than
// that rate and evenly over its time, so a client can be caught half-way through a download.

#include "ServiceClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::test;

namespace
{
using RateClock = std::chrono::steady_clock;

constexpr uint64_t packageRate = uint64_t { 512 } * 1024; // bytes per second
constexpr double rateSlack = 64 * 1024; // bytes a client may see ahead of the rate: one slice and then some

/** When each piece of one answer's body arrived, as bytes received by seconds since the request. */
struct TimedDownload
{
    int status = 0;
    uint64_t bytes = 0;
    double seconds = 0;
    std::vector<std::pair<double, uint64_t>> arrivals;
};

TimedDownload timedGet (const LocalServiceProcess& service, const std::string& path, const std::string& range)
{
    httplib::Client client ("127.0.0.1", service.port());
    client.set_read_timeout (30, 0);
    httplib::Headers headers;
    if (! range.empty())
        headers.emplace ("Range", range);

    TimedDownload d;
    const auto started = RateClock::now();
    const auto since = [started] { return std::chrono::duration<double> (RateClock::now() - started).count(); };
    const auto result = client.Get (path.c_str(), headers, [&d, &since] (const char*, size_t length) {
        d.bytes += length;
        d.arrivals.emplace_back (since(), d.bytes);
        return true;
    });
    d.seconds = since();
    d.status = result ? result->status : 0;
    return d;
}

std::string generatedPackagePath (const LocalServiceProcess& service)
{
    const ServiceClient http { service };
    const auto access = http.login (demoEmail, demoPassword).access;
    const auto info = http.get ("/v1/download/generated-library/linux", ServiceClient::bearer (access));
    const auto url = stringOf (member (info.json, "url"));
    return url.substr (service.baseUrl().size());
}
} // namespace

TEST (PackageRateTest, WholePackagesAndRangesAreSentEvenlyAtTheRate)
{
    LocalServiceProcess service ({ "--generated-library", "4:1", "--package-rate", std::to_string (packageRate) });
    const auto path = generatedPackagePath (service);
    ASSERT_FALSE (path.empty());
    const auto whole = ServiceClient { service }.get (path);
    ASSERT_EQ (whole.status, 200);
    const auto size = static_cast<uint64_t> (whole.body.size());
    ASSERT_GT (size, uint64_t { 1024 } * 1024);

    const struct
    {
        const char* what;
        std::string range;
        int status;
        uint64_t bytes;
    } cases[] = {
        { "the whole package", "", 200, size },
        { "a resume from the middle", "bytes=" + std::to_string (size / 2) + "-", 206, size - size / 2 },
        { "a closed range", "bytes=1000-" + std::to_string (1000 + size / 3 - 1), 206, size / 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto d = timedGet (service, path, c.range);
        ASSERT_EQ (d.status, c.status);
        ASSERT_EQ (d.bytes, c.bytes);

        const auto due = static_cast<double> (c.bytes) / static_cast<double> (packageRate);
        EXPECT_GE (d.seconds, due * 0.95);
        EXPECT_LE (d.seconds, due * 3 + 5) << "far slower than the rate";
        // Never ahead of the rate at any moment: the body is spread out, not sent in a burst
        // and then waited for.
        for (const auto& [at, received] : d.arrivals)
            ASSERT_LE (static_cast<double> (received), at * static_cast<double> (packageRate) + rateSlack) << "at " << at << " s";
    }
}

TEST (PackageRateTest, WithoutARatePackagesGoAsFastAsTheyCan)
{
    LocalServiceProcess service ({ "--generated-library", "4:8" });
    const auto path = generatedPackagePath (service);
    const auto d = timedGet (service, path, "");
    ASSERT_EQ (d.status, 200);
    EXPECT_GT (d.bytes, uint64_t { 8 } * 1024 * 1024);
    EXPECT_LT (d.seconds, 8.0 * 1024 * 1024 / packageRate / 4) << "held back with no rate given";
}
