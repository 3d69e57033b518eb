#pragma once

#include "hub/Controller.h"
#include "ui/PlaceholderField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The signed-out screen: the brand block, a form that signs in or creates an account, and
    the controller's notice under it.

    The form covers the whole window but lets clicks between its controls through to its
    owner, which drags the window from the header. It only collects what was typed and calls
    the controller; the requests and their outcome are the controller's.
*/
class AccountForm : public juce::Component
{
public:
    explicit AccountForm (Controller& controllerToUse);
    ~AccountForm() override;

    /** Called once the form switched modes, so that the owner brings the window up to date. */
    std::function<void()> onModeChanged;

    //==============================================================================
    /** Switches between create-account (true) and sign-in mode, and clears the notice. */
    void setCreating (bool create);

    bool isCreating() const noexcept { return creating; }

    /** What the notice line says while the form's own request is out. */
    juce::String waitingLine() const;

    /** Back to sign-in once an account was created: the passwords go, the e-mail and the
        controller's notice stay. */
    void showAccountCreated();

    /** Shows the controls of the current mode while signed out and none while signed in, and
        repaints when what the form draws changed. */
    void refresh (bool signedIn);

    /** Gives the keyboard focus to the e-mail field, where a user starts. */
    void focusStart();

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    Controller& controller;

    PlaceholderField emailField, passwordField, confirmField;
    bool creating = false;
    juce::ToggleButton newsletterToggle;
    juce::TextButton submitButton, switchButton, forgotButton;
    std::unique_ptr<juce::Drawable> logo;
    juce::String paintedState;

    void submit();
    void relabel();
    void clearPasswords();
    void modeChanged();
    juce::String drawnState() const;
    int noticeTop() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountForm)
};
