// A large package is sent from its file, a piece at a time, whole or as a range.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sodium.h>

using namespace vlm;
using namespace vlm::test;

namespace
{
/** Highest resident memory of a process so far (VmHWM), in KiB; 0 when it cannot be read. */
long peakMemoryKib (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return 0;
}

std::string pathOf (const LocalServiceProcess& service, const std::string& url)
{
    return url.substr (service.baseUrl().size());
}
} // namespace

TEST (PackageStreamingTest, LargePackageIsSentFromDiskWithoutBeingHeldInMemory)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto access = ServiceClient::bearer (http.login (demoEmail, demoPassword).access);

    // 32 MiB that do not compress, in a package of its own.
    const auto folder = std::filesystem::path (service.dataDir()) / "packages/big/linux/Big";
    std::filesystem::create_directories (folder);
    std::string blob (32 * 1024 * 1024, '\0');
    randombytes_buf (blob.data(), blob.size());
    writeFile ((folder / "blob.bin").string(), blob);
    writeFile (service.dataDir() + "/catalogue.json",
               R"({"products":[{"id":"big","name":"Big","version":"1.0.0","platforms":["linux"],
                   "install":[{"platform":"linux","path":"Big","to":"app"}]}]})");

    const auto announced = http.get ("/v1/download/big/linux", access);
    ASSERT_EQ (announced.status, 200) << announced.body;
    const auto path = pathOf (service, stringOf (member (announced.json, "url")));
    const auto size = static_cast<size_t> (integerOf (member (announced.json, "size")));
    ASSERT_GT (size, blob.size());

    const auto peakBefore = peakMemoryKib (service.processId());
    ASSERT_GT (peakBefore, 0);

    const auto whole = http.get (path);
    ASSERT_EQ (whole.status, 200);
    EXPECT_EQ (whole.body.size(), size);
    EXPECT_EQ (sha256Hex (whole.body), stringOf (member (announced.json, "sha256")));
    const auto growth = peakMemoryKib (service.processId()) - peakBefore;
    EXPECT_LT (growth, 8 * 1024) << "the service's peak memory grew by " << growth << " KiB while sending " << size / 1024 << " KiB";

    // A range across many of the pieces the file is read in.
    const size_t first = size / 3 + 12345, last = first + 1000000;
    const auto part = http.getWith (path, { { "Range", "bytes=" + std::to_string (first) + "-" + std::to_string (last) } });
    ASSERT_EQ (part.status, 206);
    EXPECT_TRUE (part.body == whole.body.substr (first, last - first + 1)) << "the range's bytes differ";
}
