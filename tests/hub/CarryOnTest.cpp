#include "core/Json.h"
#include "core/SupportFolder.h"
#include "hub/ServiceMessages.h"
#include "installer/PackageSignature.h"
#include "installer/Sha256.h"
#include "installer/TestSigner.h"
#include "support/ControllerFixture.h"
#include "support/PackageServer.h"
#include "support/QuilonPackage.h"

#include <gtest/gtest.h>

// A download stopped by a quit carries on by itself at the next start, once the hub is
// signed in and online; one the person paused stays paused across the restart. The service
// is a loopback stand-in that serves the package and answers the service's requests with
// fixed JSON (the real service's downloads are tested against it elsewhere): it is what can
// hold a package half-way, so that a quit finds a download under way.

class CarryOnTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    const std::string bytes = writeQuilonPackage (tmp.root.getChildFile ("quilon.zip"), 23);
    PackageServer server { bytes };
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        const auto tokens = R"({"access_token":"A","refresh_token":"R","expires_in":900})";
        server.answerJson ("/v1/auth/", tokens);
        server.answerJson ("/v1/products", R"({"products":[{"id":"quilon","name":"Quilon","version":"1.0","platforms":["linux","mac"],"install":[{"path":"Quilon.vst3","to":"vst3"}]}]})");
        server.answerJson ("/v1/news", R"({"news":[]})");

        const auto sum = vlm::sha256OfFile (tmp.root.getChildFile ("quilon.zip"));
        const auto size = static_cast<juce::int64> (bytes.size());
        const auto signature = TestSigner (TestSigner::developmentSeed).sign (vlm::PackageSignature::statement ("quilon", "1.0", vlm::platformKey(), size, sum));
        const auto info = vlm::jsonObject ({ { "url", server.base() + "/packages/quilon.zip" }, { "sha256", sum }, { "size", size }, { "version", "1.0" }, { "signature", signature } });
        server.answerJson ("/v1/download/", juce::JSON::toString (info, true).toStdString());
    }

    void TearDown() override
    {
        server.release();
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    void start()
    {
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, server.base(), credentials));
        controller->restoreSession();
        ASSERT_TRUE (controller->awaitStoredSession (30000));
        if (! controller->signedIn)
            controller->signIn ("someone@velmora.example", "secret");
        ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && ! controller->getProducts().isEmpty(); }, 30000));
    }

    Job quilonJob() const { return controller->job ("quilon"); }
    bool installed() const { return tmp.root.getChildFile ("system/vst3/Quilon.vst3").isDirectory() && controller->installedVersion (productWithId (*controller, "quilon")) == "1.0"; }

    /** Starts the install and waits until half the package has come. */
    void installHalfWay()
    {
        server.holdAt (bytes.size() / 2);
        controller->install (productWithId (*controller, "quilon"));
        ASSERT_TRUE (waitUntil ([this] { return quilonJob().progress >= 0.35; }, 30000));
    }

    std::string lastRange() const { return server.requests().empty() ? std::string() : server.requests().back().range; }
};

TEST_F (CarryOnTest, ADownloadStoppedByAQuitCarriesOnByItselfAtTheNextStartFromItsBytes)
{
    start();
    installHalfWay();
    controller.reset(); // the quit
    server.release();

    start();
    ASSERT_TRUE (waitUntil ([this] { return installed(); }, 30000));
    EXPECT_EQ (quilonJob().message, "");
    EXPECT_EQ (lastRange(), "bytes=" + std::to_string (bytes.size() / 2) + "-");
}

TEST_F (CarryOnTest, APausedDownloadStaysPausedAcrossARestartUntilThePersonResumesIt)
{
    start();
    installHalfWay();
    controller->pause (productWithId (*controller, "quilon"));
    ASSERT_TRUE (waitUntil ([this] { return quilonJob().paused; }, 30000));
    controller.reset();
    server.release();

    start();
    ASSERT_TRUE (waitUntil ([this] { return quilonJob().paused; }, 30000));
    const auto asked = server.requests().size();

    // Signed in and online, with a window activation: still paused, nothing asked for it.
    ASSERT_TRUE (waitUntil ([this] { return ! controller->offline.load() && controller->activeTasks.load() == 0; }, 30000));
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000));
    EXPECT_TRUE (quilonJob().paused);
    for (size_t i = asked; i < server.requests().size(); ++i)
        EXPECT_EQ (server.requests()[i].target.rfind ("/packages/", 0), std::string::npos) << server.requests()[i].target;

    controller->resume (productWithId (*controller, "quilon"));
    ASSERT_TRUE (waitUntil ([this] { return installed(); }, 30000));
    EXPECT_EQ (lastRange(), "bytes=" + std::to_string (bytes.size() / 2) + "-");
}
