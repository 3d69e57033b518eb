#include "ui/ExternalOpener.h"
#include "core/Settings.h"
#include "core/Translations.h"
#include "ui/MainFixture.h"

#include <fstream>
#include <optional>
#include <unistd.h>

// No browser, mail program or file manager exists here, so a small script named like the
// desktop's opener stands in for it, found through PATH: it records the target it was given
// and ends with the exit status the desktop's opener gives when something (0) or nothing (3)
// could open the target.

namespace
{
/** This process's children that have ended but were never waited for. */
int zombieChildren()
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        std::ifstream stat (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        if (! std::getline (stat, line) || line.rfind (')') == std::string::npos)
            continue;

        // "pid (name) state parent ...": the name may hold spaces, the rest follows its ')'.
        char state = 0;
        int parent = 0;
        if (std::sscanf (line.c_str() + line.rfind (')') + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() && state == 'Z')
            ++count;
    }

    return count;
}

/** A folder that PATH points at, holding (or not) a stand-in for the desktop's opener. */
struct StandInOpener
{
    TempFolder tmp;
    juce::File bin = tmp.root.getChildFile ("bin");
    juce::File record = tmp.root.getChildFile ("opened");
    ScopedEnvironment path { "PATH", bin.getFullPathName().toRawUTF8() };

    StandInOpener() { bin.createDirectory(); }

    /** Installs a stand-in that records its argument and exits with this status. */
    void install (int exitStatus, const juce::String& before = {})
    {
        const auto script = bin.getChildFile (ExternalOpener::openerProgram());
        // Plain line feeds: JUCE writes "\r\n" by default, which no shell reads.
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n" + before + "printf '%s' \"$1\" > '" + record.getFullPathName() + "'\nexit " + juce::String (exitStatus) + "\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
    }

    juce::String recorded() const { return record.loadFileAsString(); }
};
} // namespace

//==============================================================================
TEST (ExternalOpener, TellsWhetherSomethingCouldOpenAndLeavesNoZombie)
{
    struct Case
    {
        const char* what;
        std::optional<int> exitStatus; // none: no opener installed at all
        bool opened;
    };

    const Case cases[] = {
        { "something opened it", 0, true },
        { "nothing could open it", 3, false },
        { "the opener is missing", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        StandInOpener standIn;
        if (c.exitStatus)
            standIn.install (*c.exitStatus);

        ExternalOpener opener;
        std::optional<bool> outcome;
        int calls = 0;
        opener.open ("https://velmora.example/a page?x=1&y=2", [&] (bool opened) {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            outcome = opened;
            ++calls;
        });

        ASSERT_TRUE (waitUntil ([&] { return outcome.has_value(); })) << c.what;
        EXPECT_EQ (*outcome, c.opened) << c.what;
        EXPECT_EQ (zombieChildren(), 0) << c.what;

        if (c.exitStatus)
        {
            EXPECT_EQ (standIn.recorded(), "https://velmora.example/a page?x=1&y=2") << c.what;
        }

        pumpMessages (50);
        EXPECT_EQ (calls, 1) << c.what;
    }
}

TEST (ExternalOpener, AnOpenerGoneBeforeTheOutcomeIsNotCalled)
{
    StandInOpener standIn;
    const auto go = standIn.tmp.root.getChildFile ("go");
    standIn.install (0, "while [ ! -e '" + go.getFullPathName() + "' ]; do /bin/sleep 0.01; done\n");

    auto opener = std::make_unique<ExternalOpener>();
    bool called = false;
    opener->open ("https://velmora.example/", [&] (bool) { called = true; });
    opener.reset();

    ASSERT_TRUE (go.create());
    ASSERT_TRUE (waitUntil ([&] { return standIn.record.existsAsFile() && zombieChildren() == 0; }));
    pumpMessages (200);
    EXPECT_FALSE (called);
}

//==============================================================================
struct OpenerNotice : public MainTest
{
    StandInOpener standIn;

    juce::Rectangle<int> headerNoticeInk()
    {
        return inkBounds (snapshot (main), { 600, 0, 360, 44 }, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    }

    /** Whether the header, between the search field and the close box, shows this notice
        alone at its right end. */
    bool headerShows (const juce::String& notice)
    {
        auto expected = canvas (1000, 44, Theme::header);
        {
            juce::Graphics g (expected);
            g.setColour (Theme::text);
            g.setFont (Theme::font (10.0f, false));
            g.drawText (notice, 660, 12, 300, 30, juce::Justification::centredRight, true);
        }

        const auto left = boundsOf ("searchField").getRight() + 1;
        const juce::Rectangle<int> area { left, 0, 956 - left, 44 };
        return sameImages (snapshot (main).getClippedImage (area), expected.getClippedImage (area));
    }
};

TEST_F (OpenerNotice, FailuresShowInTheHeaderInTheInterfaceLanguage)
{
    signIn();
    standIn.install (3);
    EXPECT_TRUE (headerNoticeInk().isEmpty());

    click ("shopButton");
    ASSERT_TRUE (waitUntil ([&] { return ! headerNoticeInk().isEmpty(); }));
    EXPECT_TRUE (headerShows ("Impossible d'ouvrir l'adresse."));
    EXPECT_GT (headerNoticeInk().getX(), boundsOf ("searchField").getRight()) << "the search field moved aside";
    EXPECT_EQ (standIn.recorded(), vlm::settings::shopAddress);
    EXPECT_FALSE (headerNoticeInk().isEmpty());
    EXPECT_EQ (zombieChildren(), 0);

    // A folder: the controller's reveal goes through the same opener.
    ASSERT_TRUE (controller.showFolder != nullptr);
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor ("de"), false));
    controller.showFolder (standIn.tmp.root);
    EXPECT_TRUE (headerNoticeInk().isEmpty()) << "a new attempt clears the last notice";
    ASSERT_TRUE (waitUntil ([&] { return ! headerNoticeInk().isEmpty(); }));
    EXPECT_TRUE (headerShows (utf8 ("Der Ordner konnte nicht geöffnet werden.")));
    EXPECT_EQ (standIn.recorded(), standIn.tmp.root.getFullPathName());
}

TEST_F (OpenerNotice, SuccessesShowNothingAndEveryEntryPointUsesTheOpener)
{
    signIn();
    standIn.install (0);

    const auto opens = [&] (const juce::String& target) {
        return waitUntil ([&] { return standIn.recorded() == target && zombieChildren() == 0; });
    };

    click ("supportButton");
    EXPECT_TRUE (opens ("mailto:" + juce::String (vlm::settings::supportEmail)));

    auto* news = &part<NewsView> ("newsView");
    ASSERT_TRUE (news->onOpenLink != nullptr);
    news->onOpenLink ("https://velmora.example/news/1");
    EXPECT_TRUE (opens ("https://velmora.example/news/1"));

    pumpMessages (100);
    EXPECT_TRUE (headerNoticeInk().isEmpty());
}

//==============================================================================
using RevealInstalled = UiTest;

TEST_F (RevealInstalled, ShowsTheFolderOfTheInstalledFileOrTheInstalledFolder)
{
    juce::Array<juce::File> shown;
    controller.showFolder = [&] (const juce::File& folder) { shown.add (folder); };

    const auto file = tmp.root.getChildFile ("place/Fenwy.ens");
    const auto folder = tmp.root.getChildFile ("place/Brenta");
    ASSERT_TRUE (file.create());
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (recordInstalled (controller, "fenwy", "1.0.0", file));
    ASSERT_TRUE (recordInstalled (controller, "brenta", "1.0.0", folder));

    controller.revealInstalled (demoProduct ("fenwy"));
    controller.revealInstalled (demoProduct ("brenta"));
    controller.revealInstalled (demoProduct ("orsa")); // nothing installed: nothing shown

    EXPECT_EQ (shown, juce::Array<juce::File> ({ file.getParentDirectory(), folder }));
}
