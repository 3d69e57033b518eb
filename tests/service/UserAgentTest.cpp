#include "core/UserAgent.h"
#include "installer/Downloader.h"
#include "service/Api.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>

// Both ways the hub talks over the network, the service client and the package download, name
// the hub on every request. A loopback server of the test's own records what arrives: the
// point is the request's header, which the local service does not report.

namespace
{
struct HeardAgents
{
    std::mutex lock;
    std::vector<std::string> agents;

    void add (const httplib::Request& request)
    {
        const std::lock_guard<std::mutex> held (lock);
        agents.push_back (request.get_header_value ("User-Agent"));
    }
};
} // namespace

TEST (UserAgentTest, NamesTheHubItsVersionAndTheMachine)
{
    const auto& agent = vlm::userAgent();
    EXPECT_TRUE (agent.startsWith ("VLM-Vavezi/" + juce::String (JUCE_APPLICATION_VERSION_STRING) + " (Linux; ")) << agent;
    EXPECT_TRUE (agent.endsWith (")")) << agent;
    EXPECT_FALSE (agent.fromFirstOccurrenceOf ("(Linux; ", false, false).dropLastCharacters (1).isEmpty()) << agent;
}

TEST (UserAgentTest, ReachesTheServiceAndThePackageHost)
{
    HeardAgents heard;
    LoopbackServer server;
    server.server.Get ("/v1/products", [&heard] (const httplib::Request& request, httplib::Response& response) {
        heard.add (request);
        response.set_content (R"({"products":[]})", "application/json");
    });
    server.server.Get ("/package.zip", [&heard] (const httplib::Request& request, httplib::Response& response) {
        heard.add (request);
        response.set_content ("package bytes", "application/zip");
    });
    server.start();

    Api api (server.base(), Api::defaultHttp());
    EXPECT_TRUE (api.get ("/v1/products").ok());

    const TempFolder tmp;
    const std::atomic<bool> never { false };
    const auto partial = tmp.root.getChildFile ("package.part");
    Downloader::download (
        server.base() + "/package.zip", partial, 13, [] (juce::int64, juce::int64) {}, never);
    EXPECT_EQ (partial.loadFileAsString(), "package bytes");

    const std::lock_guard<std::mutex> held (heard.lock);
    ASSERT_EQ (heard.agents.size(), 2u);
    for (const auto& agent : heard.agents)
        EXPECT_EQ (agent, vlm::userAgent().toStdString());
}
