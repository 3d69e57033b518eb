#pragma once

#include "hub/HubEnvironment.h"
#include "support/ControllerFixture.h"
#include "support/MemoryCredentialStore.h"
#include "ui/ButtonTags.h"
#include "ui/Look.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

/** The text buttons among a component's direct children, in child order. */
inline juce::Array<juce::TextButton*> buttonsOf (juce::Component& c)
{
    juce::Array<juce::TextButton*> found;
    for (auto* child : c.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            found.add (b);
    return found;
}

/** The component with this ID in the tree under a root, the root included, searched depth
    first in child order; nullptr when there is none. */
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;

    return nullptr;
}

/** Every component of this type in the tree under a root, depth first in child order. */
template <typename Type>
juce::Array<Type*> findAllOfType (juce::Component& root)
{
    juce::Array<Type*> found;

    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child))
            found.add (match);
        found.addArray (findAllOfType<Type> (*child));
    }

    return found;
}

/** Whether a component inside a root and every parent below the root are visible: what the
    root shows of it (isShowing() would also want the root on the desktop). */
inline bool shownWithin (const juce::Component& root, const juce::Component& c)
{
    for (auto* p = &c; p != &root; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;

    return true;
}

/** A UTF-8 literal as a juce::String, for expected texts with accents and symbols. */
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** The demo catalogue's products as the service hands them to a French interface. */
inline Product demoProduct (const juce::String& id)
{
    struct Row
    {
        const char *id, *name, *version, *category, *tagline, *description;
        int cents;
        bool here;
    };

    static const Row rows[] = {
        { "quilon", "Quilon", "1.2.0", "plugin", "Une saturation bande chaleureuse, en un seul bouton", "Quilon reproduit la compression douce et les harmoniques discrètes d'un magnétophone bien entretenu. "
                                                                                                        "Un seul bouton vous mène d'une légère cohésion à une couleur épaisse.",
          0,
          true },
        { "quilon-extra", "Quilon Extra", "2.0.1", "plugin", "Quilon avec trois machines, pleurage et scintillement", "Tout Quilon, plus trois modèles de magnétophones, un pleurage et un scintillement réglables, "
                                                                                                                      "et un souffle que vous dosez ou supprimez.",
          4900,
          true },
        { "orsa", "Orsa", "1.0.0", "plugin", "Réverbération spectrale pour le design sonore", "", 0, false },
        { "mirel-blk", "Mirel BLK", "1.0.0", "reaktor", "Drones modulaires sombres pour Reaktor 6", "Quatre oscillateurs lents, un filtre replié et une longue réverbération, câblés pour des textures qui évoluent.", 0, true },
        { "fenwy", "Fenwy", "1.1.0", "reaktor", "Un échantillonneur granulaire qui respire", "Déposez un son sur Fenwy et jouez-le comme un nuage de grains, avec une densité sensible à la pression.", 0, true },
        { "brenta", "Brenta", "1.0.3", "reaktor", "Ensemble de percussions polyrythmiques", "Six voix de percussions par modélisation physique, chacune sur son séquenceur euclidien. "
                                                                                            "Livré avec son dossier d'échantillons.",
          0,
          true },
        { "tessel", "Tessel", "0.9.4", "app", "Un enregistreur multipiste de poche", "Tessel enregistre jusqu'à huit pistes, boucle n'importe quelle région et exporte les pistes séparées en un clic.", 0, true },
    };

    for (const auto& row : rows)
    {
        if (id != row.id)
            continue;

        Product p;
        p.id = row.id;
        p.name = row.name;
        p.version = row.version;
        p.category = row.category;
        p.tagline = utf8 (row.tagline);
        p.description = utf8 (row.description);
        p.currency = "EUR";
        p.priceCents = row.cents;
        p.onMac = row.here;
        return p;
    }

    ADD_FAILURE() << "no demo product " << id;
    return {};
}

inline juce::StringArray demoIds()
{
    return { "quilon", "quilon-extra", "orsa", "mirel-blk", "fenwy", "brenta", "tessel" };
}

//==============================================================================
/** A home folder of the test's own while it lives: the hub's files that earlier tests of the
    same process left in theirs (the catalogue's cache above all, whose records an open
    detail panel takes) are not read by this test's controller. */
struct OwnHome
{
    static std::string below (const TempFolder& home, const char* path) { return home.root.getChildFile (path).getFullPathName().toStdString(); }

    TempFolder folder;
    const ScopedEnvironment home { "HOME", folder.root.getFullPathName().toRawUTF8() };
    const ScopedEnvironment config { "XDG_CONFIG_HOME", below (folder, ".config").c_str() };
    const ScopedEnvironment cache { "XDG_CACHE_HOME", below (folder, ".cache").c_str() };
    const ScopedEnvironment data { "XDG_DATA_HOME", below (folder, ".local/share").c_str() };
};

//==============================================================================
/** The world of an interface test: the service named by VLM_API (as the fixture sets it)
    through the real HTTP transport, the install folders below a temporary folder, and the
    credentials in memory, so that no interface test shares the desktop's secret store with
    another test process. */
inline HubEnvironment interfaceEnvironment (const juce::File& root, const MemoryCredentialStore& credentials)
{
    auto outside = HubEnvironment::system (Installer (sandboxPaths (root)));
    outside.credentials = credentials.store();
    return outside;
}

//==============================================================================
/** A controller on a sandbox whose service address answers nothing, in a home of its own
    with its credentials in memory, a Look, and French interface texts. */
struct UiTest : public ::testing::Test
{
    UiTest() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    ~UiTest() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    /** Records the product in the registry as installed at this version. */
    void installAs (const juce::String& id, const juce::String& version)
    {
        ASSERT_TRUE (recordInstalled (controller, id, version, tmp.root.getChildFile (id)));
    }

    void startJob (const juce::String& id, const char* phaseUtf8, double progress)
    {
        controller.setJob (id, [&] (Job& j) { j = { utf8 (phaseUtf8), progress, true, {} }; });
    }

    void endJob (const juce::String& id, const juce::String& message)
    {
        controller.setJob (id, [&] (Job& j) { j = { {}, 0.0, false, message }; });
    }

    const OwnHome home;
    const ScopedEnvironment noService { "VLM_API", "http://127.0.0.1:9" };
    TempFolder tmp;
    MemoryCredentialStore credentials;
    Controller controller { interfaceEnvironment (tmp.root, credentials) };
    Look look;
};

//==============================================================================
/** What a component draws, with its children, into an ARGB image. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** An image filled with one colour, to paint into. */
inline juce::Image canvas (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (fill);
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance
           && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** The bounds of the pixels in a region that pass a test; empty when none does. */
template <typename Test>
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> region, Test test)
{
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** A mouse-up at a position of a component, after a click or a drag. */
inline juce::MouseEvent mouseUpAt (juce::Component& c, juce::Point<float> position, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             dragged ? position.translated (0.0f, 60.0f) : position,
             now,
             1,
             dragged };
}
