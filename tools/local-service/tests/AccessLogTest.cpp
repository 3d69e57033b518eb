// The access log: one line per answer with method, target, status, range, body bytes sent
// and user agent, never a secret, and the bytes a client that hung up really got.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <sodium.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vlm;
using namespace vlm::test;

namespace
{
// Joins the process id and a counter, so test programs running side by side and several services
// within one program get different paths, such as vlm-access-4242-1.log and then
// vlm-access-4242-2.log. It builds the name but creates no file.
std::string freshLogPath()
{
    static std::atomic<int> counter { 0 };
    return (std::filesystem::temp_directory_path() / ("vlm-access-" + std::to_string (::getpid()) + "-" + std::to_string (++counter) + ".log")).string();
}

// Reads the whole file afresh on each call, so polling callers see lines added since the last one.
std::vector<std::string> logLines (const std::string& path)
{
    std::istringstream text (readFile (path));
    std::vector<std::string> lines;
    for (std::string line; std::getline (text, line);)
        lines.push_back (line);
    return lines;
}

/** The log's lines once there are at least `count` of them, or what there is after a generous wait. */
std::vector<std::string> waitForLogLines (const std::string& path, size_t count)
{
    // The service writes its log in another process, and the line may reach the file after the
    // client already has its answer, hence the polling. On a timeout the shorter list comes back,
    // so callers must check the size themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    auto lines = logLines (path);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        lines = logLines (path);
    }
    return lines;
}

/** The service with an access log of its own, removed afterwards. */
struct LoggedService
{
    // The order of the members matters: the path must exist before the service is started with it,
    // and the client is built from the running service.
    std::string logPath = freshLogPath();
    LocalServiceProcess service { { "--access-log", logPath } };
    ServiceClient http { service };

    // This body runs before the members are destroyed, so the path is removed while the service is
    // still up.
    ~LoggedService() { std::filesystem::remove (logPath); }
};

/** Asks for a package on a raw connection, reads `keep` bytes of the answer and hangs up. */
void hangUpAfter (int port, const std::string& path, size_t keep)
{
    // Close-on-exec keeps the socket out of a process started meanwhile, which would otherwise
    // hold the connection open after the close below.
    const int sock = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // A failed ASSERT leaves this helper but not the test that called it; the caller then fails on
    // its own checks of the log.
    ASSERT_EQ (::connect (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: quitter\r\n\r\n";
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
    // end the test program.
    ASSERT_EQ (::send (sock, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t> (request.size()));

    std::vector<char> buffer (64 * 1024);
    size_t got = 0;
    // The count includes the answer's header bytes and can overshoot: with 262144 to keep and a
    // 65536-byte buffer, it ends at 327679 at the most.
    while (got < keep)
    {
        const auto n = ::recv (sock, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        got += static_cast<size_t> (n);
    }
    // Unread data makes the close a reset, so the service's next writes fail at once.
    ::close (sock);
    EXPECT_GE (got, keep);
}
} // namespace

TEST (AccessLogTest, EachAnswerIsOneLineWithoutSecrets)
{
    LoggedService s;
    const auto tokens = s.http.login (demoEmail, demoPassword);
    ASSERT_FALSE (tokens.access.empty());
    const auto bearer = ServiceClient::bearer (tokens.access);

    const auto info = s.http.get ("/v1/download/quilon/linux", bearer);
    ASSERT_EQ (info.status, 200);
    // The service hands out an absolute address; cutting off the base leaves the target as it
    // appears in the request and in the log.
    const auto package = stringOf (member (info.json, "url")).substr (s.service.baseUrl().size());

    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        std::string path;
        Headers headers;
        std::string expected; // the line, with BYTES standing for the body size received
    };
    // The cases pin down how a line is written: quotes and backslashes in the user agent gain a
    // backslash, the space in a list of ranges is dropped, a missing range shows as a dash and the
    // token's value is hidden while the rest of the query stays. Two ranges are answered with 200,
    // a single one with 206.
    const Case cases[] = {
        { "/v1/products?lang=fr", { { "User-Agent", "VLMVavezi/0.1 (Linux)" } }, "GET /v1/products?lang=fr 200 - BYTES \"VLMVavezi/0.1 (Linux)\"" },
        { "/v1/news", { { "User-Agent", "say \"hi\" \\ there" } }, "GET /v1/news 200 - BYTES \"say \\\"hi\\\" \\\\ there\"" },
        { "/v1/download/quilon/linux", { { "Authorization", bearer }, { "User-Agent", "a" } }, "GET /v1/download/quilon/linux 200 - BYTES \"a\"" },
        { package, { { "Range", "bytes=10-19" }, { "User-Agent", "b" } }, "GET " + package + " 206 bytes=10-19 BYTES \"b\"" },
        { package, { { "Range", "bytes=0-1, 5-6" }, { "User-Agent", "c" } }, "GET " + package + " 200 bytes=0-1,5-6 BYTES \"c\"" },
        { "/v1/auth/confirm?token=secret-link&x=1", { { "User-Agent", "d" } }, "GET /v1/auth/confirm?token=[hidden]&x=1 400 - BYTES \"d\"" },
        { "/no/such/path", { { "User-Agent", "e" } }, "GET /no/such/path 404 - BYTES \"e\"" },
    };

    // The sign-in and the download information above each left a line, so counting starts once
    // both have arrived.
    auto seen = waitForLogLines (s.logPath, 2).size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto answer = s.http.getWith (c.path, c.headers);
        ASSERT_NE (answer.status, 0) << answer.failure;

        const auto lines = waitForLogLines (s.logPath, seen + 1);
        // An exact count, since a missing or doubled line would shift the comparison for the cases
        // that follow.
        ASSERT_EQ (lines.size(), seen + 1);
        auto expected = c.expected;
        // The search is case-sensitive, so it passes over "bytes=10-19" in the range field and
        // finds the placeholder, which is 5 characters long.
        expected.replace (expected.find ("BYTES"), 5, std::to_string (answer.body.size()));
        EXPECT_EQ (lines.back(), expected);
        seen = lines.size();
    }
    EXPECT_EQ (s.http.getWith (package, {}).status, 200);
    EXPECT_EQ (waitForLogLines (s.logPath, seen + 1).size(), seen + 1);

    // The first lines were the sign-in and the download information.
    const auto lines = logLines (s.logPath);
    EXPECT_EQ (lines[0].rfind ("POST /v1/auth/login 200 - ", 0), 0u) << lines[0];
    const auto whole = readFile (s.logPath);
    for (const auto& secret : { std::string (demoPassword), tokens.access, tokens.refresh, std::string ("secret-link") })
        EXPECT_EQ (whole.find (secret), std::string::npos) << "the log holds a secret";
}

TEST (AccessLogTest, ClientThatHangsUpShowsTheBytesItWasSent)
{
    LoggedService s;
    const auto access = ServiceClient::bearer (s.http.login (demoEmail, demoPassword).access);

    // 32 MiB that do not compress: far more than the sockets' buffers hold.
    const auto folder = std::filesystem::path (s.service.dataDir()) / "packages/big/linux/Big";
    std::filesystem::create_directories (folder);
    std::string blob (32 * 1024 * 1024, '\0');
    randombytes_buf (blob.data(), blob.size());
    writeFile ((folder / "blob.bin").string(), blob);
    // The catalogue is replaced while the service runs, and the next request must already see it.
    // Its id, platform and install path match the folder made above: packages, big, linux, Big.
    writeFile (s.service.dataDir() + "/catalogue.json",
               R"({"products":[{"id":"big","name":"Big","version":"1.0.0","platforms":["linux"],
                   "install":[{"platform":"linux","path":"Big","to":"app"}]}]})");
    const auto info = s.http.get ("/v1/download/big/linux", access);
    ASSERT_EQ (info.status, 200) << info.body;
    const auto path = stringOf (member (info.json, "url")).substr (s.service.baseUrl().size());
    const auto size = static_cast<uint64_t> (integerOf (member (info.json, "size")));

    const auto before = waitForLogLines (s.logPath, 2).size();
    const size_t kept = 256 * 1024;
    hangUpAfter (s.service.port(), path, kept);

    const auto lines = waitForLogLines (s.logPath, before + 1);
    ASSERT_EQ (lines.size(), before + 1);
    const std::string prefix = "GET " + path + " 200 - ";
    ASSERT_EQ (lines.back().rfind (prefix, 0), 0u) << lines.back();
    // The conversion stops at the space before the quoted user agent, so just the byte count is
    // read.
    const auto sent = std::stoull (lines.back().substr (prefix.size()));
    // With 262144 bytes kept, the log must show at least 261120.
    EXPECT_GE (sent, kept - 1024); // what the client read, less the header lines
    EXPECT_LT (sent, size) << "a client that hung up early shows fewer bytes than the package";
    // A space, two quotes and the seven letters make the 10 characters compared.
    EXPECT_EQ (lines.back().substr (lines.back().size() - 10), " \"quitter\"");

    // A whole download counts every byte.
    ASSERT_EQ (s.http.get (path).status, 200);
    const auto after = waitForLogLines (s.logPath, before + 2);
    ASSERT_EQ (after.size(), before + 2);
    // The space after the size keeps a longer number that merely begins with the same digits from
    // matching.
    EXPECT_EQ (after.back().rfind (prefix + std::to_string (size) + " ", 0), 0u) << after.back();
}

TEST (AccessLogTest, HelpDescribesTheLine)
{
    const auto text = helpText();
    ASSERT_FALSE (text.empty()) << "--help failed";
    EXPECT_NE (text.find ("--access-log FILE"), std::string::npos) << text;
    EXPECT_NE (text.find ("METHOD TARGET STATUS RANGE BYTES \"USER-AGENT\""), std::string::npos) << text;
}

TEST (AccessLogTest, UnwritableLogStopsTheStart)
{
    // The service opens its log before it prints its address, so a failure there ends the process
    // with no address and the launcher's constructor throws.
    EXPECT_THROW (LocalServiceProcess service ({ "--access-log", "/nonexistent-folder/access.log" }), std::runtime_error);
}
