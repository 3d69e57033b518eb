#include "installer/Sha256.h"
#include "support/ControllerFixture.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

// What an install asks the service for and what it records. The service is a stand-in on
// loopback: its answers are not what is tested here, the hub's use of them is.

namespace
{
const char* const quilonAt10 = R"([{"id":"quilon","name":"Quilon","version":"1.0","platforms":["linux","mac"],"install":[{"path":"Quilon.vst3","to":"vst3"}]}])";
const char* const quilonAt11 = R"([{"id":"quilon","name":"Quilon","version":"1.1","platforms":["linux","mac"],"install":[{"path":"Quilon.vst3","to":"vst3"}]}])";
} // namespace

class InstallRequestTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;
    juce::String packageSum;
    juce::int64 packageSize = 0;

    /** A controller of a service at this host: "127.1" is loopback too, but no package key
        covers it, as none covers a service whose maker signs nothing. */
    void start (const std::string& host)
    {
        const auto zip = ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "plug-in 1.1").writeTo (tmp.root.getChildFile ("quilon.zip"));
        juce::MemoryBlock bytes;
        zip.loadFileAsData (bytes);
        packageSum = vlm::sha256OfFile (zip);
        packageSize = static_cast<juce::int64> (bytes.getSize());
        service.addPackage ("quilon.zip", std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        service.setProducts (quilonAt10);

        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base (host), credentials));
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    }

    void TearDown() override { controller.reset(); }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    /** Download information for the package, naming this version (a void var: none). */
    void serveDownload (const std::string& host, const juce::var& version)
    {
        auto info = std::make_unique<juce::DynamicObject>();
        info->setProperty ("url", juce::String (service.base (host)) + "/packages/quilon.zip");
        info->setProperty ("sha256", packageSum);
        info->setProperty ("size", packageSize);
        if (! version.isVoid())
            info->setProperty ("version", version);
        service.setDownload ("quilon", juce::JSON::toString (juce::var (info.release()), true).toStdString());
    }
};

TEST_F (InstallRequestTest, AnInstallRecordsTheVersionItFetchedNotTheOneOfAnOlderCatalogue)
{
    const std::string host = "127.1";
    start (host);
    const auto readEarlier = productWithId (*controller, "quilon");
    ASSERT_EQ (readEarlier.version, "1.0");

    struct Case
    {
        juce::var named; // what the download information says it serves
        const char* recorded;
    };
    const Case cases[] = {
        { "1.1", "1.1" }, // published since the catalogue was read
        { juce::var(), "1.0" }, // a service that names no version: the catalogue's
        { "", "1.0" },
    };

    for (const auto& c : cases)
    {
        serveDownload (host, c.named);
        controller->install (readEarlier);
        ASSERT_TRUE (settle());
        EXPECT_EQ (controller->job ("quilon").message, "") << c.named.toString();
        EXPECT_EQ (controller->installedVersion (readEarlier), c.recorded) << c.named.toString();
    }

    // Once the catalogue shows what was installed, no update is offered for it again.
    serveDownload (host, "1.1");
    controller->install (readEarlier);
    ASSERT_TRUE (settle());
    service.setProducts (quilonAt11);
    controller->reloadCatalog();
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->installState (productWithId (*controller, "quilon")), InstallState::installed);
    EXPECT_TRUE (controller->productsWithUpdates().isEmpty());
}

TEST_F (InstallRequestTest, TheProductIdIsOneEscapedSegmentOfTheRequestPath)
{
    start ("127.0.0.1");

    const struct
    {
        const char* id;
        const char* segment;
    } cases[] = {
        { "quilon-2_x.1~b", "quilon-2_x.1~b" },
        { "../../v1/auth", "..%2F..%2Fv1%2Fauth" },
        { "..", "%2E%2E" },
        { ".", "%2E" },
        { "a b?c#d&e=%", "a%20b%3Fc%23d%26e%3D%25" },
        { "quilon/linux", "quilon%2Flinux" },
    };

    for (const auto& c : cases)
    {
        Product p;
        p.id = juce::String::fromUTF8 (c.id);
        p.onMac = true;
        controller->install (p);
        ASSERT_TRUE (settle());

        const auto targets = service.requestTargets();
        EXPECT_EQ (targets.back(), std::string ("/v1/download/") + c.segment + "/" + Controller::platform().toStdString()) << c.id;
    }

    Product accented;
    accented.id = juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9");
    controller->install (accented);
    ASSERT_TRUE (settle());
    EXPECT_EQ (service.requestTargets().back(), "/v1/download/%C3%A9t%C3%A9/" + Controller::platform().toStdString());
}

TEST_F (InstallRequestTest, InstallRequestsAreOneAtATimePerProductAndCancelCreatesNothing)
{
    const std::string host = "127.1";
    start (host);
    serveDownload (host, "1.1");
    const auto quilon = productWithId (*controller, "quilon");

    controller->cancel (quilon); // never installed in this run
    EXPECT_FALSE (controller->job ("quilon").running);

    controller->install (quilon);
    controller->install (quilon);
    EXPECT_EQ (controller->activeTasks.load(), 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, "");
    EXPECT_EQ (controller->installedVersion (quilon), "1.1");
}
