#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The application object: one borderless window holding the whole interface. */
class VLMAccessApp : public juce::JUCEApplication
{
public:
    VLMAccessApp() = default;
    ~VLMAccessApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The main window: no title bar, no buttons, the size of its content. */
    class Window : public juce::DocumentWindow
    {
    public:
        /** The window around the hub's interface, which it shows at once. */
        explicit Window (std::unique_ptr<juce::Component> content);
        void closeButtonPressed() override;

        /** No frame around the content: the window is exactly the interface's size. */
        juce::BorderSize<int> getBorderThickness() override { return {}; }

        /** A move set by the program rewrites the window manager's size hints: they are set again. */
        void moved() override;

        /** A size the window was given from outside is corrected through the hints. */
        void resized() override;

        /** Coming back to the window is when a person expects fresh content. */
        void activeWindowStatusChanged() override;

        /** Ctrl+Q quits as the close box does, wherever the focus is. */
        bool keyPressed (const juce::KeyPress&) override;

        /** JUCE rewrites the hints once more just before the window's first paint. */
        void paintOverChildren (juce::Graphics&) override;

    private:
        juce::Point<int> fixedSize; // the size of the content, which never changes
        bool sizeHintsPending = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

private:
    std::unique_ptr<Window> window;
};
