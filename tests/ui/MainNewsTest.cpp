#include "core/SupportFolder.h"
#include "ui/MainFixture.h"

// The news entry of the sidebar against a loopback service that serves news: its badge, and
// the news list in place of the grid.

namespace
{
/** Two news items, the newest first, dated now so that they are unseen. */
juce::var freshNews()
{
    const auto now = juce::Time::currentTimeMillis() / 1000;
    return juce::Array<juce::var> { ServiceStub::newsItem ("Quilon 1.2", "Nouveau moteur.", "https://velmora.com/quilon", now),
                                    ServiceStub::newsItem ("Fenwy", "", "", now - 86400) };
}
} // namespace

struct MainNewsTest : public StubHolder,
                      public MainTest
{
    MainNewsTest() : StubHolder (freshNews()), MainTest (stub.base()) {}

    void loadNews()
    {
        vlm::supportFolder().getChildFile ("news.seen").deleteFile();
        signIn();
        controller.reloadCatalog();
        ASSERT_TRUE (waitUntil ([this] { return controller.activeTasks == 0 && controller.hasUnseenNews(); }));
        main.rebuild();
    }

    /** Whether the badge's two ends are filled, right after the entry's label (the entry
        sits at 16, 182; its label starts 26 in). */
    bool badgeShown()
    {
        const auto image = snapshot (main);
        const auto box = Look::badgeArea (Theme::font (12.0f, false), utf8 ("Nouveautés"), { 26, 0, 142, 30 }, "Nouveau").translated (16.0f, 182.0f);
        for (const auto x : { box.getX() + 4.0f, box.getRight() - 4.0f })
            if (! near (image.getPixelAt ((int) x, 197), Theme::text, 8))
                return false;
        return true;
    }
};

TEST_F (MainNewsTest, BadgeShowsUnseenNewsUntilTheNewsArePressedAndNeverOverThem)
{
    loadNews();
    ASSERT_TRUE (controller.hasUnseenNews());
    EXPECT_TRUE (badgeShown());

    click ("newsButton");
    EXPECT_FALSE (controller.hasUnseenNews());
    EXPECT_FALSE (badgeShown());

    // The mark reaches the disk soon after the press.
    const auto seenFile = vlm::supportFolder().getChildFile ("news.seen");
    EXPECT_TRUE (waitUntil ([&] { return seenFile.loadFileAsString().getLargeIntValue() == controller.getNews()[0].createdAt; }));

    // New news while the list is open (here: the mark forgotten on disk, as another hub
    // window could): no badge over it, but back in the catalogue there is.
    seenFile.deleteFile();
    ASSERT_TRUE (waitUntil ([this] { return controller.hasUnseenNews(); }));
    main.rebuild();
    EXPECT_FALSE (badgeShown());

    click ("pluginsButton");
    EXPECT_TRUE (badgeShown());
}

TEST_F (MainNewsTest, NewsReplaceTheGridAndKeepItsFilterUnderneath)
{
    loadNews();
    click ("reaktorButton");
    click ("installedTab");
    const auto key = grid().getKey();

    click ("newsButton");
    EXPECT_EQ (grid().getKey(), key);
    EXPECT_FALSE (onScreen ("productGrid"));
    EXPECT_FALSE (onScreen ("installedTab"));

    // The news scroll in their area, which ends above the folder row.
    EXPECT_TRUE (onScreen ("newsViewport"));
    EXPECT_EQ (boundsOf ("newsViewport"), juce::Rectangle<int> (200, 86, 800, 564)) << "below the notice line, above the folder row";
}
