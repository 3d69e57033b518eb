#include "core/Translations.h"
#include "screenshots/Screenshots.h"
#include "ui/MainFixture.h"
#include "ui/NewsReader.h"

#include <LocalServiceProcess.h>

// The whole window in each screen, in each of the four languages, written next to the other
// reference pictures. The maker's service is the real local one, so the catalogue and the
// news come in the language asked for too.

struct WindowScreenshots : public ::testing::Test
{
    ~WindowScreenshots() override
    {
        // The mappings are global to the process, so without this the tests that run afterwards
        // would still get the last language's texts.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void installAs (Controller& controller, const juce::String& id, const juce::String& version)
    {
        // A failed ASSERT leaves only this helper; the caller carries on with its next step.
        ASSERT_TRUE (recordInstalled (controller, id, version, tmp.root.getChildFile (id)));
    }

    void shoot (const char* language)
    {
        const ScopedEnvironment lang ("VLM_LANG", language);
        vlm::installTranslations();

        MainComponent main { Installer (sandboxPaths (tmp.root)) };
        auto& controller = main.getController();
        const auto name = [language] (const char* screen) { return juce::String ("window-") + screen + "-" + language + ".png"; };

        const auto find = [&main] (const char* id) { return findById (main, id); };

        auto* email = dynamic_cast<juce::TextEditor*> (find ("emailField"));
        ASSERT_NE (email, nullptr);
        email->setText ("ana@example.com");
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("signin")));

        // Switching modes clears the passwords, so they are typed after the switch.
        dynamic_cast<AccountForm*> (find ("accountForm"))->setCreating (true);
        dynamic_cast<juce::TextEditor*> (find ("passwordField"))->setText ("Secret-1");
        dynamic_cast<juce::TextEditor*> (find ("confirmField"))->setText ("Secret-2");
        dynamic_cast<juce::Button*> (find ("submitButton"))->onClick();
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("create-account")));
        controller.setNotice ({}); // a sign-in would clear it

        controller.signedIn = true;
        controller.reloadCatalog();
        ASSERT_TRUE (waitUntil ([&] { return controller.activeTasks == 0 && ! controller.getNews().isEmpty(); }));
        installAs (controller, "quilon", "1.2.0");
        installAs (controller, "quilon-extra", "1.9.0");
        controller.offline = true;
        main.rebuild();
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("catalogue")));

        auto* card = findAllOfType<ProductCard> (*find ("productGrid"))[1];
        card->onOpen (card->getProduct());
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("detail")));
        dynamic_cast<DetailPanel*> (find ("detailPanel"))->onClose();

        // A search from the plug-ins finds an ensemble: the whole catalogue is searched.
        auto* search = dynamic_cast<juce::TextEditor*> (find ("searchField"));
        search->setText ("fenwy");
        ASSERT_TRUE (waitUntil ([&] { return dynamic_cast<ProductGrid*> (find ("productGrid"))->getQuery() == "fenwy"; }));
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("search")));
        search->setText ({});
        ASSERT_TRUE (waitUntil ([&] { return dynamic_cast<ProductGrid*> (find ("productGrid"))->getQuery().isEmpty(); }));

        // The title row with every part at once: the update-all button, the offline label,
        // and the longest summary on the notice line below.
        dynamic_cast<juce::Button*> (find ("updatesButton"))->onClick();
        controller.setNotice ("{n} produits mis à jour, échec : {names}."_u.replace ("{n}", "0").replace ("{names}", "Mirel BLK, Fenwy"));
        main.rebuild();
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("updates")));
        controller.setNotice ({});

        controller.offline = false;
        dynamic_cast<juce::Button*> (find ("reaktorButton"))->onClick();
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("reaktor")));

        dynamic_cast<juce::Button*> (find ("newsButton"))->onClick();
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("news")));

        // An item read whole, in the panel's place.
        auto item = controller.getNews().getFirst();
        item.body = juce::String::repeatedString (item.body + " ", 12).trim();
        dynamic_cast<NewsReader*> (find ("newsReader"))->show (item, *find ("newsView"));
        EXPECT_TRUE (saveScreenshot (snapshot (main), name ("news-item")));
    }

    vlm::LocalServiceProcess localService;
    // Members are initialised in declaration order: the service has to exist before its address
    // can be read here.
    const ScopedEnvironment service { "VLM_API", localService.baseUrl().c_str() };
    TempFolder tmp;
};

TEST_F (WindowScreenshots, EveryScreenInEveryLanguage)
{
    vlm::supportFolder().getChildFile ("news.seen").deleteFile();
    tmp.root.getChildFile ("system/vst3").createDirectory();
    tmp.root.getChildFile ("system/opt/Velmora").createDirectory();

    for (auto* language : { "fr", "en", "es", "de" })
    {
        // The previous language ended on the news screen, so the marker is removed again to give
        // each language the same start.
        vlm::supportFolder().getChildFile ("news.seen").deleteFile();
        shoot (language);
    }
}
