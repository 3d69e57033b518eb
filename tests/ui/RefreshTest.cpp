// The 4 Hz refresh: what it costs when nothing changed, and how changes on disk reach it.

#include "ui/MainFixture.h"

namespace
{
/** Counts the repaints asked of the component it is attached to: JUCE hands every repaint()
    of a component with a cached image to that image first. */
struct RepaintCounter : public juce::CachedComponentImage
{
    explicit RepaintCounter (int& countToUse) : count (countToUse) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}

    int& count;
};

juce::Array<Product> threeProducts()
{
    return { demoProduct ("quilon"), demoProduct ("quilon-extra"), demoProduct ("tessel") };
}
} // namespace

struct RefreshTest : public MainTest
{
    RefreshTest()
    {
        // Only a visible component passes its repaints on.
        main.setVisible (true);
        signIn();
        setCatalogue (threeProducts());
    }

    /** Attaches a counter to every card and to the window's own drawing. */
    void countRepaints()
    {
        const auto shown = cards();
        counts.assign ((size_t) shown.size() + 1, 0);
        for (int i = 0; i < shown.size(); ++i)
            shown[i]->setCachedComponentImage (new RepaintCounter (counts[(size_t) i]));
        main.setCachedComponentImage (new RepaintCounter (counts.back()));

        // Attaching an image repaints once.
        resetCounts();
    }

    void resetCounts() { std::fill (counts.begin(), counts.end(), 0); }

    int cardRepaints (int index) const { return counts[(size_t) index]; }
    /** The window's repaints, its children's included: they pass through it. */
    int windowRepaints() const { return counts.back(); }

    ~RefreshTest() override
    {
        for (auto* card : cards())
            card->setCachedComponentImage (nullptr);
        main.setCachedComponentImage (nullptr);
    }

    void startJob (const juce::String& id, double progress)
    {
        controller.setJob (id, [&] (Job& j) { j = { utf8 ("Téléchargement"), progress, true, {} }; });
    }

    std::vector<int> counts;
};

TEST_F (RefreshTest, ABroadcastThatChangedNothingRepaintsNothing)
{
    countRepaints();

    for (int i = 0; i < 4; ++i)
        main.rebuild();

    for (int i = 0; i < cards().size(); ++i)
        EXPECT_EQ (cardRepaints (i), 0) << i;
    EXPECT_EQ (windowRepaints(), 0);
}

TEST_F (RefreshTest, OnlyTheCardWhoseContentChangedRepaints)
{
    countRepaints();

    // A job starts, moves and ends on the middle card: the others stay as they were drawn.
    startJob ("quilon-extra", 0.1);
    main.rebuild();
    startJob ("quilon-extra", 0.4);
    main.rebuild();
    main.rebuild();
    controller.setJob ("quilon-extra", [] (Job& j) { j = {}; });
    installAs ("quilon-extra", "2.0.1");
    main.rebuild();

    EXPECT_EQ (cardRepaints (0), 0);
    EXPECT_EQ (cardRepaints (1), 3);
    EXPECT_EQ (cardRepaints (2), 0);
    EXPECT_EQ (cards()[1]->stateText(), utf8 ("Installé · v2.0.1"));

    // The window itself repaints for what it draws: here the folder row's label appears.
    resetCounts();
    tmp.root.getChildFile ("system/vst3").createDirectory();
    controller.reloadInstalled();
    main.rebuild();
    EXPECT_GE (windowRepaints(), 1);
    EXPECT_EQ (cardRepaints (0), 0);
}

TEST_F (RefreshTest, TicksReadNothingFromDiskUntilThePeriodicCheckSeesTheChange)
{
    installAs ("quilon", "1.2.0");
    main.rebuild();
    ASSERT_EQ (cards()[0]->stateText(), utf8 ("Installé · v1.2.0"));

    // The registry goes away between two ticks: the ticks answer from memory...
    const auto registry = controller.getInstaller().getPaths().registry;
    ASSERT_TRUE (registry.deleteFile());
    main.rebuild();
    EXPECT_EQ (ProductCard::stateLine (controller, cards()[0]->getProduct()), utf8 ("Installé · v1.2.0"));

    // ...until the controller's own look at the disk, once a second on its pool.
    EXPECT_TRUE (waitUntil ([this] { return cards()[0]->stateText() == utf8 ("Non installé"); }, 5000));
}

TEST_F (RefreshTest, AnotherHubsRegistryChangeShowsWithinTheCheckInterval)
{
    // A second hub on the same folders records, then rewrites with the same size.
    const Installer other (sandboxPaths (tmp.root));
    ASSERT_TRUE (recordInstalled (other, "quilon", "1.1.0", tmp.root.getChildFile ("q")));
    EXPECT_TRUE (waitUntil ([this] { return cards()[0]->stateText() == utf8 ("v1.1.0 → v1.2.0"); }, 5000));

    ASSERT_TRUE (recordInstalled (other, "quilon", "1.2.0", tmp.root.getChildFile ("q")));
    EXPECT_TRUE (waitUntil ([this] { return cards()[0]->stateText() == utf8 ("Installé · v1.2.0"); }, 5000));
}

TEST_F (RefreshTest, ACardIsBuiltAgainWhenItsInstallListChangesAtTheSameLength)
{
    // The card's Install hands the installer the list it was built with: after a refresh
    // that moved an item, it must hand the new one.
    auto products = threeProducts();
    products.getReference (0).items = { Installer::Item { "Quilon.vst3", "vst3" } };
    setCatalogue (products);
    ASSERT_EQ (cards()[0]->getProduct().items.size(), 1);

    products.getReference (0).items = { Installer::Item { "Quilon Suite/Quilon.vst3", "vst3" } };
    setCatalogue (products);
    ASSERT_EQ (cards()[0]->getProduct().items.size(), 1);
    EXPECT_EQ (cards()[0]->getProduct().items[0].path, "Quilon Suite/Quilon.vst3");

    products.getReference (0).items = { Installer::Item { "Quilon Suite/Quilon.vst3", "au" } };
    setCatalogue (products);
    EXPECT_EQ (cards()[0]->getProduct().items[0].to, "au");
}
