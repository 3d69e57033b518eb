/*
 * Serves made-up download answers from a loopback server and compares the message each install
 * ends with. installWith signs and stores an answer, starts an install and waits for the
 * controller's tasks to end; the server's handler reads the stored answer when the controller asks
 * for it. The package address replies 404, so an answer that passes the checks ends in the
 * download-failed message, which tells it from a refused one.
 */
#include "installer/PackageSignature.h"
#include "installer/TestSigner.h"
#include "support/ControllerFixture.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

/** A service answering download requests with whatever a test sets. */
class DownloadInfoTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    LoopbackServer server;
    std::string answer;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        server.server.Get ("/v1/download/.*", [this] (const httplib::Request&, httplib::Response& res) { res.set_content (answer, "application/json"); });
        server.server.Get ("/package.zip", [] (const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server.start();
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, server.base(), credentials));
    }

    void TearDown() override { controller.reset(); }

    juce::String installWith (const std::string& url, const std::string& sha)
    {
        // Signed with the key loopback services are trusted with: what is checked here comes first.
        const auto statement = vlm::PackageSignature::statement ("quilon", "1", Controller::platform(), 0, sha);
        const auto signature = TestSigner (TestSigner::developmentSeed).sign (statement);
        // Joined by hand without escaping, so url and sha must hold no quotes or backslashes.
        answer = "{\"url\":\"" + url + "\",\"sha256\":\"" + sha + "\",\"signature\":\"" + signature.toStdString() + "\"}";
        Product p;
        p.id = "quilon";
        p.version = "1";
        controller->install (p);
        // The message is the outcome only once the task count is back to 0. EXPECT is used because
        // ASSERT needs a function that returns void.
        EXPECT_TRUE (waitUntil ([&] { return controller->activeTasks == 0; }));
        return controller->job ("quilon").message;
    }
};

TEST_F (DownloadInfoTest, AddressAndChecksumAreCheckedBeforeAnyDownload)
{
    const std::string sum64 (64, 'A'), sum63 (63, 'a'), sum65 (65, 'a');
    const auto invalidAddress = juce::String::fromUTF8 ("Adresse de téléchargement invalide.");
    const auto noChecksum = juce::String::fromUTF8 ("Le serveur n'a pas fourni de somme de contrôle : installation refusée.");
    const auto failed = juce::String::fromUTF8 ("Le téléchargement a échoué. Vérifie ta connexion et réessaie.");

    struct Case
    {
        std::string url, sha;
        juce::String message;
    };
    // The first three carry a well-formed checksum, so only the address can refuse them. If the
    // base ends in :4321, the second address has port 43210, which a plain prefix comparison would
    // accept.
    const Case cases[] = {
        { "http://elsewhere.example/package.zip", sum64, invalidAddress },
        { server.base() + "0/package.zip", sum64, invalidAddress }, // another port that merely starts alike
        { server.base() + ".evil.example/package.zip", sum64, invalidAddress },
        { server.base() + "/package.zip", sum63, noChecksum },
        { server.base() + "/package.zip", sum65, noChecksum },
        { server.base() + "/package.zip", "", noChecksum },
        { server.base() + "/package.zip", sum64, failed }, // accepted, then the 404
    };

    for (const auto& c : cases)
        EXPECT_EQ (installWith (c.url, c.sha), c.message) << c.url << " " << c.sha.size();

    EXPECT_FALSE (controller->job ("quilon").running);
    EXPECT_FALSE (controller->getInstaller().getPaths().vst3.exists());
}
