// An outage staged through --outage-file: 503 with Retry-After while the file exists, on every
// path or on the token renewal only, and normal answers again once it is gone.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vlm;
using namespace vlm::test;

namespace
{
struct OutageCase
{
    const char* content; // nullptr: no file
    int loginStatus, refreshStatus;
};

void writeOutageFile (const std::string& path, const char* content)
{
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

    const auto tokens = client.login ("demo@velmora.example", "velmora-demo");
    ASSERT_FALSE (tokens.refresh.empty());
    auto refreshToken = tokens.refresh;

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
            EXPECT_EQ (renewal.header ("Retry-After"), "120");
            EXPECT_EQ (renewal.errorCode(), "internal");
        }
        else if (renewal.status == 200)
        {
            refreshToken = stringOf (member (renewal.json, "refresh_token"));
        }
    }
    std::filesystem::remove (outage);
}
