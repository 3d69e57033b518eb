#include "support/ServiceFixture.h"

namespace
{
/** Publishes a new version of a product in the service's catalogue. */
void publishVersion (const juce::File& catalogue, const juce::String& from, const juce::String& to)
{
    const auto text = catalogue.loadFileAsString();
    ASSERT_TRUE (text.contains ("\"" + from + "\""));
    ASSERT_TRUE (catalogue.replaceWithText (text.replace ("\"" + from + "\"", "\"" + to + "\"")));
}

class CatalogueRefreshTest : public ServiceTest
{
protected:
    /** Signs in and records quilon as installed at the catalogue's version. */
    void signInWithQuilonCurrent()
    {
        signInAsDemo();
        const auto quilon = product ("quilon");
        ASSERT_TRUE (recordInstalled (*controller, "quilon", quilon.version, tmp.root.getChildFile ("system/vst3/Quilon.vst3")));
        ASSERT_EQ (controller->installState (quilon), InstallState::installed);
    }

    InstallState quilonState() const { return controller->installState (productWithId (*controller, "quilon")); }
};
} // namespace

TEST_F (CatalogueRefreshTest, VersionPublishedWhileTheWindowIsOpenIsOfferedAfterAnActivation)
{
    signInWithQuilonCurrent();
    publishVersion (serviceCatalogue(), "1.2.0", "1.3.0");

    // An activation soon after the last fetch leaves the catalogue alone.
    controller->windowActivated();
    ASSERT_TRUE (settle());
    EXPECT_EQ (quilonState(), InstallState::installed);

    // Once the pause since the last fetch has passed, an activation fetches again.
    controller->setRefreshIntervals ({ 60 * 60 * 1000, 0 });
    controller->windowActivated();
    EXPECT_TRUE (waitUntil ([this] { return quilonState() == InstallState::updateAvailable; }));
}

TEST_F (CatalogueRefreshTest, OpenWindowFetchesTheCatalogueAgainByItself)
{
    signInWithQuilonCurrent();
    controller->setRefreshIntervals ({ 300, 60 * 60 * 1000 });
    publishVersion (serviceCatalogue(), "1.2.0", "1.3.0");

    EXPECT_TRUE (waitUntil ([this] { return quilonState() == InstallState::updateAvailable; }));
}

TEST_F (CatalogueRefreshTest, UnchangedCatalogueIsAnswered304AndKeepsWhatIsShown)
{
    signInAsDemo();
    const auto products = controller->getProducts();
    const auto news = controller->getNews().size();
    const auto changes = controller->catalogueChangeCount();
    const auto cache = vlm::supportFolder().getChildFile ("catalog.cache.json");
    const auto cached = cache.getLastModificationTime();

    // Shown as offline since the last failure: a 304 is an answer, and clears it.
    controller->offline = true;
    controller->reloadCatalog();
    ASSERT_TRUE (settle());

    EXPECT_FALSE (controller->offline.load());
    EXPECT_EQ (controller->catalogueChangeCount(), changes); // nothing adopted: the answers were 304
    EXPECT_EQ (controller->getProducts().size(), products.size());
    EXPECT_EQ (controller->getNews().size(), news);
    EXPECT_EQ (cache.getLastModificationTime(), cached);
}
