// A service started to demonstrate slow downloads holds its packages back.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vlm;
using namespace vlm::test;

TEST (DownloadDelayTest, PackagesCanBeHeldBackForDemonstrations)
{
    LocalServiceProcess service ({ "--package-delay-ms", "600" });
    ServiceClient http { service };
    const auto access = http.login (demoEmail, demoPassword).access;
    const auto answer = http.get ("/v1/download/fenwy/linux", ServiceClient::bearer (access));
    ASSERT_EQ (answer.status, 200);

    // Timing starts after the download information has arrived, so that login and lookup cannot
    // account for the 600 ms.
    const auto started = std::chrono::steady_clock::now();
    const auto package = http.getUrl (stringOf (member (answer.json, "url")));
    EXPECT_EQ (package.status, 200);
    // Only a lower bound is checked, so a busy machine cannot fail the test. The steady clock is
    // unaffected by changes of the system time.
    EXPECT_GE (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (600));
}
