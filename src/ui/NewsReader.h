#pragma once

#include "hub/Product.h"
#include "ui/CloseButton.h"
#include "ui/ScrollingText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    One news item read whole, in the detail panel's place: its title on as many lines as it
    needs, its date, the full body, which scrolls (wheel, arrow and page keys, a thin bar),
    and its link as a button when it has one that may be opened. Escape or the round close
    button ask the owner to close it.
*/
class NewsReader : public juce::Component
{
public:
    NewsReader();
    ~NewsReader() override;

    /** Called when the user closes the reader, after it hid itself. */
    std::function<void()> onClose;

    /** Opens the item's link; set by the window, which knows how to open addresses. */
    std::function<void (const juce::String& url)> onOpenLink;

    /** Shows this item from the top of its body, and takes the keyboard focus; closed, the
        reader gives it back to the list it was opened from. */
    void show (const NewsItem& itemToShow, juce::Component& openedFrom);

    /** Hides the reader; the keyboard, when it was in the reader, goes back to the list. */
    void close();

    const NewsItem& getItem() const noexcept { return item; }

    /** The title's lines in a reader of this width. */
    static juce::StringArray titleLines (const juce::String& title, int width);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    static constexpr int margin = 32, closeSize = 32, titleTop = 24, titleLineLimit = 6;

    NewsItem item;
    juce::Component::SafePointer<juce::Component> openedFrom;
    CloseButton closeButton;
    ScrollingText body;
    juce::TextButton linkButton;

    static juce::Font titleFont();
    int titleBottom() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsReader)
};
