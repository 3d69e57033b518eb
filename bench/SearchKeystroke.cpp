// One keystroke in the search field, in a window on the (virtual) screen: the key reaches the
// field, the grid filters its cards and lays out the ones that match, and the window paints.
// Catalogues of N products run side by side with an empty one, the cost of a keystroke that
// filters nothing; rounds alternate between them so that neither always meets a warm cache.
//
//   vlm_bench_search SCRATCH [ROUNDS]
//
// The install folders go below SCRATCH; the script sets HOME to a scratch folder too, and a
// service address where nothing answers.

#include "ui/MainComponent.h"

namespace juce
{
// JUCE's own, declared where it is defined: one pass of the message loop, as the tests pump it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace
{
const char* const names[] = { "Été", "Quilon", "Reaktor", "Orsa", "Brenta", "Fenwy", "Mirel", "Tessel", "Straße", "Cœur" };

juce::var catalogue (int count)
{
    juce::Array<juce::var> products;

    for (int i = 0; i < count; ++i)
    {
        auto* p = new juce::DynamicObject();
        p->setProperty ("id", "bench-" + juce::String (i));
        p->setProperty ("name", juce::String::fromUTF8 (names[i % 10]) + " " + juce::String (i));
        p->setProperty ("tagline", juce::String::fromUTF8 ("Un produit du banc d'essai, numéro ") + juce::String (i * 7));
        p->setProperty ("version", "1.0." + juce::String (i % 7));
        p->setProperty ("category", i % 4 == 3 ? "reaktor" : "plugin");
        p->setProperty ("platforms", juce::Array<juce::var> { "mac", "linux" });
        products.add (juce::var (p));
    }

    return products;
}

Installer::Paths pathsBelow (const juce::File& root)
{
    Installer::Paths p;
    p.vst3 = root.getChildFile ("system/vst3");
    p.apps = root.getChildFile ("system/opt/Velmora");
    p.reaktor = root.getChildFile ("documents/Ensembles");
    p.downloads = root.getChildFile ("cache/Downloads");
    p.registry = root.getChildFile ("support/installed.json");
    return p;
}

template <typename Type>
Type* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return dynamic_cast<Type*> (&root);

    for (auto* child : root.getChildren())
        if (auto* found = findById<Type> (*child, id))
            return found;

    return nullptr;
}

/** A signed-in window on screen with a catalogue of a given size, its search field at hand. */
struct Side
{
    Side (const juce::File& root, int count)
        : main (Installer (pathsBelow (root)))
    {
        auto& controller = main.getController();
        controller.reloadInstalled();
        controller.adopt (catalogue (count));
        controller.signedIn = true;
        main.rebuild();

        // In a window as the application makes it: no title bar, the component as content.
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&main, true);
        window.setVisible (true);
        field = findById<juce::TextEditor> (main, "searchField");
        field->grabKeyboardFocus();
    }

    ~Side() { window.clearContentComponent(); }

    /** The key as the window hands it to the focused field, the change the field then posts,
        and a paint of the whole window. */
    void press (const juce::KeyPress& key, juce::Image& canvas)
    {
        field->keyPressed (key);
        field->onTextChange(); // what the field's posted change message calls
        juce::Graphics g (canvas);
        main.paintEntireComponent (g, false);
    }

    MainComponent main;
    juce::DocumentWindow window { "vlm_bench_search", juce::Colours::black, 0, true };
    juce::TextEditor* field = nullptr;
};

struct Spread
{
    double median, low, high; // milliseconds; low and high are the 10th and 90th percentiles
};

Spread spreadOf (std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms[ms.size() / 10], ms[ms.size() * 9 / 10] };
}

/** Typing "ete 12" (which narrows step by step) and deleting it again, key by key. */
std::vector<juce::KeyPress> typing()
{
    std::vector<juce::KeyPress> keys;
    const juce::String word ("ete 12");

    for (auto c : word)
        keys.emplace_back ((int) c, juce::ModifierKeys(), c);
    for (int i = 0; i < word.length(); ++i)
        keys.emplace_back (juce::KeyPress::backspaceKey);

    return keys;
}
/** Runs the measurement and prints it; returns the exit status. */
int run (const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        std::cerr << "usage: vlm_bench_search SCRATCH [ROUNDS]" << std::endl;
        return 2;
    }

    const juce::File scratch (args[0]);
    const auto rounds = args.size() > 1 ? std::max (3, args[1].getIntValue()) : 20;

    const int counts[] = { 0, 1000, 10000 };
    std::map<int, std::unique_ptr<Side>> sides;
    for (const auto count : counts)
        sides[count] = std::make_unique<Side> (scratch.getChildFile ("run-" + juce::String (count)), count);

    juce::Image canvas (juce::Image::RGB, 1000, 680, false);
    std::map<int, std::vector<double>> ms;
    const auto keys = typing();

    for (int round = 0; round < rounds; ++round)
    {
        for (const auto count : counts)
        {
            auto& side = *sides[count];
            side.window.toFront (true);
            side.field->grabKeyboardFocus();

            for (const auto& key : keys)
            {
                const auto start = std::chrono::steady_clock::now();
                side.press (key, canvas);
                ms[count].push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            }

            // Whatever the field and the window posted is handled outside the timing.
            for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
            {
            }
        }
    }

    const auto baseline = spreadOf (ms[0]);
    std::cout << "products  keystroke median [p10, p90] ms  ratio to no products" << std::endl;

    for (const auto count : counts)
    {
        const auto s = spreadOf (ms[count]);
        std::cout << juce::String (count).paddedLeft (' ', 8) << "  " << juce::String (s.median, 3) << " [" << juce::String (s.low, 3)
                  << ", " << juce::String (s.high, 3) << "]" << juce::String (s.median / juce::jmax (0.001, baseline.median), 2).paddedLeft (' ', 20)
                  << std::endl;
    }

    // Which keys cost what with the largest catalogue: the ones that hide or show many cards.
    const auto largest = counts[std::size (counts) - 1];
    std::cout << "with " << largest << " products, per key (median ms):";

    for (size_t k = 0; k < keys.size(); ++k)
    {
        std::vector<double> perKey;
        for (size_t i = k; i < ms[largest].size(); i += keys.size())
            perKey.push_back (ms[largest][i]);

        const auto name = keys[k].getTextCharacter() >= ' ' ? juce::String::charToString (keys[k].getTextCharacter()) : juce::String ("BS");
        std::cout << "  " << name.quoted() << " " << juce::String (spreadOf (perKey).median, 2);
    }

    std::cout << std::endl;
    return 0;
}

// Windows want an application around them on X11: the measurement runs once it has started.
struct BenchApp : public juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "vlm_bench_search"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::MessageManager::callAsync ([] {
            // Straight out once printed: the windows are gone and there is nothing to keep.
            const auto status = run (getCommandLineParameterArray());
            std::cout.flush();
            std::_Exit (status);
        });
    }

    void shutdown() override {}
};
} // namespace

START_JUCE_APPLICATION (BenchApp)
