#include "service/Api.h"
#include "support/ServiceExpiry.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
/** The real transport, counting the renewals it carries. It can also hold a batch of
    download requests until the whole batch has arrived, so that all of them go out with the
    same (expired) token and all come back with a 401 together. */
class CountingTransport
{
public:
    Api::Transport function()
    {
        return [this] (const juce::String& m, const juce::String& u, const juce::String& b, const juce::String& t, const juce::String&) {
            return exchange (m, u, b, t);
        };
    }

    void holdNextDownloads (int count)
    {
        const std::lock_guard<std::mutex> guard (lock);
        batch = count;
        toHold = count;
        arrived = 0;
    }

    std::atomic<int> renewals { 0 };

    /** The token of the last download request that was answered 200. */
    juce::String lastAcceptedToken() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return accepted;
    }

private:
    const Api::Transport http = Api::defaultHttp();
    mutable std::mutex lock;
    std::condition_variable allArrived;
    int batch = 0, toHold = 0, arrived = 0;
    juce::String accepted;

    HttpResponse exchange (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token)
    {
        const bool download = url.contains ("/v1/download/");

        if (url.endsWith ("/v1/auth/refresh"))
            ++renewals;

        if (download)
        {
            std::unique_lock<std::mutex> held (lock);
            if (toHold > 0)
            {
                --toHold;
                ++arrived;
                allArrived.notify_all();
                allArrived.wait_for (held, std::chrono::seconds (60), [this] { return arrived >= batch; });
            }
        }

        const auto response = http (method, url, body, token, {});

        if (download && response.status == 200)
        {
            const std::lock_guard<std::mutex> guard (lock);
            accepted = token;
        }

        return response;
    }
};

} // namespace

class ServiceRenewalTest : public ::testing::Test
{
protected:
    // Long enough for every retry to land before the renewed token expires too.
    vlm::LocalServiceProcess service { { "--access-ttl", "3" } };
    CountingTransport transport;
    Api api { service.baseUrl(), transport.function() };
};

TEST_F (ServiceRenewalTest, ConcurrentRequestsOnAnExpiredTokenShareOneRenewalAndKeepTheSession)
{
    std::mutex toldLock;
    std::vector<juce::String> told;
    api.setRenewalListener ([&] (const juce::String& fresh) {
        const std::lock_guard<std::mutex> guard (toldLock);
        told.push_back (fresh);
    });

    const auto login = api.signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (login.ok());
    auto access = login.json["access_token"].toString();

    for (const int count : { 2, 10 })
    {
        ASSERT_TRUE (accessTokenRefused (service.baseUrl(), access)) << count;
        const auto before = api.refreshToken();
        transport.renewals = 0;
        transport.holdNextDownloads (count);

        std::vector<int> statuses ((size_t) count, -1);
        {
            std::vector<std::thread> threads;
            for (size_t i = 0; i < statuses.size(); ++i)
                threads.emplace_back ([&, i] { statuses[i] = api.get ("/v1/download/quilon/linux").status; });
            for (auto& t : threads)
                t.join();
        }

        EXPECT_EQ (statuses, std::vector<int> ((size_t) count, 200)) << count;
        EXPECT_EQ (transport.renewals.load(), 1) << count;
        EXPECT_TRUE (api.signedIn()) << count;
        EXPECT_NE (api.refreshToken(), before) << count;
        {
            const std::lock_guard<std::mutex> guard (toldLock);
            ASSERT_FALSE (told.empty());
            EXPECT_EQ (told.back(), api.refreshToken()) << count;
        }

        access = transport.lastAcceptedToken();
        ASSERT_TRUE (access.isNotEmpty());
    }

    // What the client holds (and what its listener was told last) is still good for a renewal.
    EXPECT_TRUE (api.refresh());
    EXPECT_EQ (told.size(), 3u);
}
