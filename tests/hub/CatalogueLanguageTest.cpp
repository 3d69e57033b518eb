#include "support/ServiceFixture.h"

/** The real local service's texts in every language. */
class CatalogueLanguageTest : public ServiceTest
{
};

namespace
{
NewsItem newsWithId (const Controller& controller, const juce::String& id)
{
    for (const auto& item : controller.getNews())
        if (item.id == id)
            return item;
    return {};
}
} // namespace

// The real local service keeps each text in four languages; the catalogue and the news must
// both come back in the interface's language, not in the service's English default.
TEST_F (CatalogueLanguageTest, CatalogueAndNewsArriveInTheInterfaceLanguage)
{
    const struct
    {
        const char* setting;
        const char* tagline; // Quilon's tagline
        const char* newsTitle; // the Quilon Extra 2.0 news item
    } cases[] = {
        { "es_ES.UTF-8", "Saturación de cinta cálida con un solo mando", "Ya está disponible Quilon Extra 2.0" },
        { "de", "Warme Bandsättigung mit einem einzigen Regler", "Quilon Extra 2.0 ist da" },
        { "fr", "Une saturation bande chaleureuse, en un seul bouton", "Quilon Extra 2.0 est disponible" },
        { "en", "Warm tape saturation with a single knob", "Quilon Extra 2.0 is out" },
    };

    for (const auto& c : cases)
    {
        const ScopedEnvironment lang ("VLM_LANG", c.setting);
        controller->reloadCatalog(); // the catalogue and the news answer without a session
        ASSERT_TRUE (settle()) << c.setting;

        EXPECT_EQ (product ("quilon").tagline, u8 (c.tagline)) << c.setting;
        EXPECT_EQ (newsWithId (*controller, "quilon-extra-2-0").title, u8 (c.newsTitle)) << c.setting;
    }
}
