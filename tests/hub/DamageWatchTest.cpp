#include "hub/DamageWatch.h"
#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

/** Files deleted or cut short by hand show on the product's card without a click. The service
    is a stand-in on loopback (what is tested is the look at the files on disk, after a real
    install); the minute between looks runs on a clock the test moves. */
class DamageWatchTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::unique_ptr<Controller> controller;

    const juce::File plugIn = tmp.root.getChildFile ("system/vst3/Quilon.vst3/Contents/x86_64-linux/quilon.so");

    void SetUp() override
    {
        const auto zip = ZipBuilder()
                             .file ("Quilon.vst3/Contents/x86_64-linux/quilon.so", "the plug-in's code")
                             .file ("Quilon.vst3/Contents/Resources/presets.txt", "the presets")
                             .writeTo (tmp.root.getChildFile ("quilon.zip"));
        service.publish ("quilon", "Quilon", "1.3.0", zip, "Quilon.vst3");
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock()));
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && controller->activeTasks.load() == 0; }));
        controller->install (productWithId (*controller, "quilon"));
        ASSERT_TRUE (waitUntil ([this] { return ! controller->job ("quilon").running; }, 30000));
        ASSERT_EQ (controller->job ("quilon").message, "");
        ASSERT_TRUE (plugIn.existsAsFile());
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    juce::String line() const { return controller->job ("quilon").message; }
};

TEST_F (DamageWatchTest, FilesDeletedByHandShowOnTheCardAtTheNextActivationAndGoWhenTheyAreBack)
{
    ASSERT_TRUE (plugIn.deleteFile());
    ASSERT_TRUE (plugIn.getParentDirectory().getParentDirectory().getChildFile ("Resources/presets.txt").replaceWithText ("cut"));

    controller->windowActivated();
    EXPECT_TRUE (waitUntil ([this] { return line() == juce::String::fromUTF8 ("2 fichiers endommagés ou manquants."); }));

    // Put back by hand, at the same size: a look within the minute is not made again.
    ASSERT_TRUE (plugIn.replaceWithText ("the plug-in's code"));
    ASSERT_TRUE (plugIn.getParentDirectory().getParentDirectory().getChildFile ("Resources/presets.txt").replaceWithText ("the presets"));
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return controller->activeTasks.load() == 0; }));
    EXPECT_EQ (line(), juce::String::fromUTF8 ("2 fichiers endommagés ou manquants."));

    // A minute later the next activation looks again, and the line goes.
    clock.advance (DamageWatch::leastPauseMs);
    controller->windowActivated();
    EXPECT_TRUE (waitUntil ([this] { return line().isEmpty(); }));

    // The next install's own line replaces it, as any outcome does.
    ASSERT_TRUE (plugIn.deleteFile());
    clock.advance (DamageWatch::leastPauseMs);
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return line() == juce::String::fromUTF8 ("1 fichier endommagé ou manquant."); }));
    controller->install (productWithId (*controller, "quilon"));
    ASSERT_TRUE (waitUntil ([this] { return ! controller->job ("quilon").running; }, 30000));
    EXPECT_EQ (line(), "");
    EXPECT_TRUE (plugIn.existsAsFile());
}

TEST_F (DamageWatchTest, TheLineCountsTheFilesInTheLanguagesNumber)
{
    struct Case
    {
        int files;
        const char* text;
    };
    const Case cases[] = { { 1, "1 fichier endommagé ou manquant." }, { 2, "2 fichiers endommagés ou manquants." }, { 20000, "20000 fichiers endommagés ou manquants." } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (DamageWatch::messageFor (c.files), juce::String::fromUTF8 (c.text));
        EXPECT_TRUE (DamageWatch::isDamageMessage (juce::String::fromUTF8 (c.text))) << c.text;
    }
    for (const auto* other : { "", "Annulé.", "2 fichiers", "x fichiers endommagés ou manquants." })
        EXPECT_FALSE (DamageWatch::isDamageMessage (juce::String::fromUTF8 (other))) << other;
}
