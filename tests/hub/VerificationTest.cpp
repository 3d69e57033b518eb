#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

/** The person's check of an installed product, and the repair it may lead to, against the
    real local service and a real install. */
class VerificationTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    vlm::LocalServiceProcess service;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials));
        controller->signIn ("demo@velmora.example", "velmora-demo");
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
        controller->install (quilon());
        ASSERT_TRUE (settle());
        ASSERT_EQ (controller->job ("quilon").message, "");
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    bool settle() const
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0 && ! controller->job ("quilon").running; }, 30000);
    }

    Product quilon() const { return productWithId (*controller, "quilon"); }

    /** The check's line, once it has ended. */
    juce::String verify()
    {
        controller->verify (quilon());
        EXPECT_TRUE (settle());
        return controller->job ("quilon").message;
    }

    /** Every file the install placed. */
    juce::Array<juce::File> placedFiles() const
    {
        return tmp.root.getChildFile ("system/vst3/Quilon.vst3").findChildFiles (juce::File::findFiles, true);
    }

    static juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
};

TEST_F (VerificationTest, ACheckFindsWhatWasChangedByHandAndARepairPutsItRight)
{
    EXPECT_EQ (verify(), u8 ("Tous les fichiers sont intacts."));

    // One file with a byte changed, at the same size: only the deep check can see it.
    const auto files = placedFiles();
    ASSERT_FALSE (files.isEmpty());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (files[0].loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 0u);
    static_cast<char*> (bytes.getData())[0] ^= 0x20;
    ASSERT_TRUE (files[0].replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_EQ (verify(), u8 ("1 fichier endommagé ou manquant."));
    EXPECT_TRUE (Verification::foundDamage (controller->job ("quilon")));

    // The check changed nothing.
    juce::MemoryBlock after;
    ASSERT_TRUE (files[0].loadFileAsData (after));
    EXPECT_EQ (after, bytes);

    // The repair fetches that file again from the package, says so, and the next check is clean.
    controller->repair (quilon());
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, u8 ("Réparé."));
    EXPECT_EQ (verify(), u8 ("Tous les fichiers sont intacts."));
}

TEST_F (VerificationTest, WithoutAKeptListOrWhileAnotherJobRunsThereIsNothingToCheck)
{
    // Installed by an earlier hub, which kept no list of the files.
    ASSERT_TRUE (recordInstalled (*controller, "fenwy", "0.9.0", tmp.root.getChildFile ("Fenwy.ens")));
    controller->verify (productWithId (*controller, "fenwy"));
    ASSERT_TRUE (waitUntil ([this] { return ! controller->job ("fenwy").running; }, 30000));
    EXPECT_EQ (controller->job ("fenwy").message, u8 ("Ce produit a été installé sans la liste de ses fichiers : rien à vérifier."));

    // A second check asked for while one runs does nothing more.
    controller->verify (quilon());
    controller->verify (quilon());
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, u8 ("Tous les fichiers sont intacts."));
}
