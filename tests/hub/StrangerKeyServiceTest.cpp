/*
 * Installs a product from a real service process that signs with a key the hub does not accept,
 * and expects the hub to refuse it. The key file is written while the fixture is being
 * constructed, then the service starts with its path, and SetUp() connects a controller to it. The
 * test signs in, installs, and checks the message, the install state and the disk.
 */
#include "core/SupportFolder.h"
#include "installer/TestSigner.h"
#include "support/ControllerFixture.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

/** The real local service, signing with a key of its own that no hub trusts. */
class StrangerKeyServiceTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    // Members are initialised in the order they are declared: this must stay after tmp and before
    // service, which reads the path.
    const juce::File keyFile = writeKey (tmp.root.getChildFile ("stranger-signing-key.txt"));
    vlm::LocalServiceProcess service { { "--signing-key", keyFile.getFullPathName().toStdString() } };
    MemoryCredentialStore credentials; // the desktop's store is not what is tested here
    std::unique_ptr<Controller> controller;

    static juce::File writeKey (const juce::File& file)
    {
        file.replaceWithText (TestSigner::strangerSeed);
        return file;
    }

    void SetUp() override { controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials)); }

    void TearDown() override
    {
        // The controller closes before the support folder is deleted, as it may still be using it.
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks == 0; }, 30000);
    }
};

TEST_F (StrangerKeyServiceTest, ItsPackagesAreRefusedByAHubTrustingTheDevelopmentKey)
{
    controller->signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->signedIn.load()) << controller->notice();

    const auto quilon = productWithId (*controller, "quilon");
    // Stops here if the catalogue lacks the product, since a failed install would then say nothing
    // about the signature.
    ASSERT_EQ (quilon.id, "quilon");

    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, juce::String::fromUTF8 ("La signature du paquet est invalide."));
    EXPECT_EQ (controller->installState (quilon), InstallState::notInstalled);
    EXPECT_FALSE (controller->getInstaller().getPaths().vst3.getChildFile ("Quilon.vst3").exists());
}
