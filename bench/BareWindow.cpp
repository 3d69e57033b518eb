// A bare JUCE window of the hub's size and style, painted once in the hub's background
// colour and otherwise idle: the floor the idle benchmark compares the hub with.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Plain : public juce::Component
{
    Plain() { setSize (1000, 680); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b0c0f)); }
};

struct Window : public juce::DocumentWindow
{
    Window() : juce::DocumentWindow ("VLM Bare Window", juce::Colour (0xff0b0c0f), 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentOwned (new Plain(), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }
};

struct BareApp : public juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "VLM Bare Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override { window = std::make_unique<Window>(); }
    void shutdown() override { window = nullptr; }

    std::unique_ptr<Window> window;
};
} // namespace

START_JUCE_APPLICATION (BareApp)
