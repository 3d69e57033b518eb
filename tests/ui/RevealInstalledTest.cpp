/*
 * Swaps the controller's folder-showing callback for a recorder, then checks which folder each
 * reveal passes to it.
 */
#include "ui/UiFixture.h"

using RevealInstalledTest = UiTest;

TEST_F (RevealInstalledTest, ShowsTheFolderOfTheInstalledFileOrTheInstalledFolder)
{
    juce::Array<juce::File> shown;
    controller.showFolder = [&] (const juce::File& folder) { shown.add (folder); };

    const auto file = tmp.root.getChildFile ("place/Fenwy.ens");
    const auto folder = tmp.root.getChildFile ("place/Brenta");
    // Creating the file also creates its missing parent, "place".
    ASSERT_TRUE (file.create());
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (recordInstalled (controller, "fenwy", "1.0.0", file));
    ASSERT_TRUE (recordInstalled (controller, "brenta", "1.0.0", folder));

    controller.revealInstalled (demoProduct ("fenwy"));
    controller.revealInstalled (demoProduct ("brenta"));
    controller.revealInstalled (demoProduct ("orsa")); // nothing installed: nothing shown

    // Compares order and count too, so a call for "orsa" would add a third entry and fail.
    EXPECT_EQ (shown, juce::Array<juce::File> ({ file.getParentDirectory(), folder }));
}
