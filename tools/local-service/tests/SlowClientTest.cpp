// Clients that send their requests slowly, on purpose or not, are cut off at a deadline
// and do not hold up anybody else meanwhile.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vlm;
using namespace vlm::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
enum class Kind
{
    trickledHeaders, // one more header line now and then, never the blank line
    trickledBody, // complete headers, then the body a byte at a time
    silent, // connects and sends nothing
    idleAfterAnswer // one complete request, then nothing
};

/** A raw connection to the service on 127.0.0.1 that records what comes back and when it ends. */
struct SlowConnection
{
    Kind kind;
    int sock = -1;
    Clock::time_point openedAt;
    std::string received;
    bool closed = false;
    Clock::time_point closedAt;
    int sentPieces = 0;

    SlowConnection (Kind k, int port) : kind (k), openedAt (Clock::now())
    {
        sock = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons (static_cast<uint16_t> (port));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (sock < 0 || ::connect (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            throw std::runtime_error ("cannot connect to the service");

        switch (kind)
        {
            case Kind::trickledHeaders:
                send ("GET /v1/news HTTP/1.1\r\nHost: 127.0.0.1\r\n");
                break;
            case Kind::trickledBody:
                send ("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
                break;
            case Kind::silent:
                break;
            case Kind::idleAfterAnswer:
                send ("GET /v1/news HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                break;
        }
    }

    ~SlowConnection()
    {
        if (sock >= 0)
            ::close (sock);
    }

    void send (const std::string& bytes) { (void) ::send (sock, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    /** Takes in whatever has arrived, without waiting; notes when the service closed the connection. */
    void collect()
    {
        while (! closed)
        {
            char buffer[4096];
            const auto got = ::recv (sock, buffer, sizeof (buffer), MSG_DONTWAIT);
            if (got > 0)
            {
                received.append (buffer, static_cast<size_t> (got));
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            closed = true; // end of stream or reset
            closedAt = Clock::now();
        }
    }

    void trickle()
    {
        if (kind == Kind::trickledHeaders)
            send ("X-Slow-" + std::to_string (++sentPieces) + ": 1\r\n");
        else if (kind == Kind::trickledBody)
            send (++sentPieces % 2 == 0 ? "," : " ");
    }
};

/** Keeps trickling into every connection from a thread of its own, until each is closed. */
class Trickler
{
public:
    explicit Trickler (std::vector<std::unique_ptr<SlowConnection>>& c) : connections (c)
    {
        thread = std::thread ([this] {
            while (! stopping)
            {
                {
                    std::lock_guard<std::mutex> guard (lock);
                    for (auto& c : connections)
                    {
                        c->collect();
                        if (! c->closed)
                            c->trickle();
                    }
                }
                std::this_thread::sleep_for (250ms); // the pace of a slow client, not a wait for a result
            }
        });
    }

    ~Trickler()
    {
        stopping = true;
        thread.join();
    }

    size_t closedCount()
    {
        std::lock_guard<std::mutex> guard (lock);
        size_t n = 0;
        for (auto& c : connections)
            n += c->closed ? 1 : 0;
        return n;
    }

    bool waitUntilAllClosed (Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        while (closedCount() < connections.size() && Clock::now() < deadline)
            std::this_thread::sleep_for (50ms);
        return closedCount() == connections.size();
    }

private:
    std::vector<std::unique_ptr<SlowConnection>>& connections;
    std::mutex lock;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

size_t count (const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST (SlowClientTest, SlowRequestsDoNotHoldUpOthersAndAreCutOffAtTheirDeadline)
{
    constexpr auto timeout = 8s;
    LocalServiceProcess service ({ "--header-timeout", "8", "--body-timeout", "8" });
    ServiceClient http (service);

    const std::vector<std::pair<Kind, int>> mix {
        { Kind::trickledHeaders, 24 },
        { Kind::trickledBody, 3 },
        { Kind::silent, 2 },
        { Kind::idleAfterAnswer, 1 },
    };
    std::vector<std::unique_ptr<SlowConnection>> connections;
    for (const auto& [kind, n] : mix)
        for (int i = 0; i < n; ++i)
            connections.push_back (std::make_unique<SlowConnection> (kind, service.port()));

    Trickler trickler (connections);

    // Ordinary requests are answered while every slow one is still waiting for its deadline.
    EXPECT_EQ (http.get ("/v1/products?lang=en").status, 200);
    EXPECT_EQ (http.get ("/v1/news").status, 200);
    EXPECT_FALSE (http.login (demoEmail, demoPassword).access.empty());
    EXPECT_EQ (trickler.closedCount(), 0u) << "the ordinary requests took longer than the deadline";

    ASSERT_TRUE (trickler.waitUntilAllClosed (40s)) << "slow connections still open";

    for (const auto& c : connections)
    {
        const auto kind = static_cast<int> (c->kind);
        EXPECT_GE (c->closedAt - c->openedAt, timeout) << "closed before its deadline, kind " << kind;
        switch (c->kind)
        {
            case Kind::trickledHeaders:
            case Kind::trickledBody:
                EXPECT_EQ (c->received.rfind ("HTTP/1.1 408 ", 0), 0u) << kind << ": " << c->received;
                EXPECT_NE (c->received.find (R"({"error":{"code":"request_timeout"}})"), std::string::npos) << kind;
                break;
            case Kind::silent:
                EXPECT_EQ (c->received, "") << kind;
                break;
            case Kind::idleAfterAnswer:
                EXPECT_EQ (c->received.rfind ("HTTP/1.1 200 ", 0), 0u) << c->received;
                EXPECT_EQ (count (c->received, "HTTP/1.1 "), 1u) << "nothing after the answer: " << c->received;
                break;
        }
    }

    EXPECT_TRUE (service.running());
    EXPECT_EQ (http.get ("/v1/news").status, 200);
}
