#include "ui/AccountForm.h"

#include "ui/ButtonTags.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <BinaryData.h>

namespace
{
constexpr int formWidth = 320;
constexpr int creatingShift = 84; // how far the buttons move down in create-account mode
} // namespace

AccountForm::AccountForm (Controller& controllerToUse)
    : controller (controllerToUse)
{
    // The owner drags the window from the header strip that the form lies over.
    setInterceptsMouseClicks (false, true);
    logo = juce::Drawable::createFromImageData (BinaryData::vlmlogo_svg, (size_t) BinaryData::vlmlogo_svgSize);

    const struct
    {
        PlaceholderField& field;
        const char* id;
        juce::String placeholder;
        bool secret;
    } fields[] = {
        { emailField, "emailField", "E-mail"_u, false },
        { passwordField, "passwordField", "Mot de passe"_u, true },
        { confirmField, "confirmField", "Confirmer le mot de passe"_u, true },
    };

    for (const auto& f : fields)
    {
        f.field.setComponentID (f.id);
        f.field.setFont (Theme::font (11.0f, false));
        f.field.setJustification (juce::Justification::centredLeft);
        // The 12-pixel left margin is an indent rather than a border: the editor draws its
        // placeholder at the indent and ignores the border, so the two would not line up.
        f.field.setIndents (12, 0);
        f.field.setBorder ({ 0, 0, 0, 12 });
        f.field.setPlaceholder (f.placeholder);

        if (f.secret)
            f.field.setPasswordCharacter ((juce::juce_wchar) 0x2022);

        addChildComponent (f.field);
    }

    submitButton.getProperties().set (ButtonTags::primary, true);
    submitButton.onClick = [this] { submit(); };
    emailField.onReturnKey = [this] { passwordField.grabKeyboardFocus(); };
    passwordField.onReturnKey = [this] { submit(); };
    confirmField.onReturnKey = [this] { submit(); };

    switchButton.onClick = [this] { setCreating (! creating); };
    forgotButton.onClick = [this] { controller.forgotPassword (emailField.getText()); };

    newsletterToggle.setButtonText ("Recevoir les nouveautés et les offres de Velmora (facultatif)"_u);
    forgotButton.setButtonText ("Mot de passe oublié"_u);
    relabel();

    submitButton.setComponentID ("submitButton");
    switchButton.setComponentID ("switchButton");
    forgotButton.setComponentID ("forgotButton");
    newsletterToggle.setComponentID ("newsletterToggle");

    for (auto* c : std::initializer_list<juce::Component*> { &submitButton, &switchButton, &forgotButton, &newsletterToggle })
        addChildComponent (c);
}

AccountForm::~AccountForm() = default;

//==============================================================================
void AccountForm::submit()
{
    if (! creating)
    {
        controller.signIn (emailField.getText(), passwordField.getText());
        return;
    }

    if (passwordField.getText() != confirmField.getText())
    {
        controller.setNotice ("Les deux mots de passe ne sont pas identiques."_u);
        repaint();
        return;
    }

    controller.createAccount (emailField.getText(), passwordField.getText(), newsletterToggle.getToggleState());
}

void AccountForm::relabel()
{
    submitButton.setButtonText (creating ? "Créer mon compte"_u : "Se connecter"_u);
    switchButton.setButtonText (creating ? "J'ai déjà un compte"_u : "Créer un compte"_u);
}

void AccountForm::clearPasswords()
{
    passwordField.clear();
    confirmField.clear();
}

void AccountForm::setCreating (bool create)
{
    // A password typed for one mode has no business in the other.
    if (create != creating)
        clearPasswords();

    creating = create;
    relabel();
    controller.setNotice ({});
    modeChanged();
}

void AccountForm::showAccountCreated()
{
    // Back to sign-in with the e-mail kept; the controller's account-created notice stays.
    clearPasswords();
    creating = false;
    relabel();
    modeChanged();

    // The address is there: what is left to type is the password.
    if (passwordField.isShowing())
        passwordField.grabKeyboardFocus();
}

void AccountForm::modeChanged()
{
    refresh (controller.signedIn);
    resized();

    if (onModeChanged != nullptr)
        onModeChanged();
}

void AccountForm::refresh (bool signedIn)
{
    const auto out = ! signedIn;

    // Signing in or out empties the passwords: nothing stays typed behind the catalogue, and
    // after a sign-out one click on the button does not sign the last user back in.
    if (out != emailField.isVisible())
    {
        clearPasswords();

        // Back on the form after a session (signed out, or ended by the service): the address
        // of that session is already typed. In memory: the controller keeps it.
        if (out && emailField.isEmpty())
            emailField.setText (controller.lastAccountEmail(), false);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &emailField, &passwordField, &submitButton, &switchButton })
        c->setVisible (out);

    forgotButton.setVisible (out && ! creating);
    confirmField.setVisible (out && creating);
    newsletterToggle.setVisible (out && creating);
    setVisible (out);

    if (auto state = drawnState(); state != paintedState)
    {
        paintedState = std::move (state);
        repaint();
    }
}

juce::String AccountForm::waitingLine() const
{
    return creating ? "Création du compte…"_u : "Connexion…"_u;
}

juce::String AccountForm::drawnState() const
{
    juce::String state;
    state << (creating ? 1 : 0) << (controller.isSessionBusy() ? 1 : 0) << controller.notice();
    return state;
}

void AccountForm::focusStart()
{
    // With the address already there, the keyboard goes where typing is still needed.
    if (emailField.isEmpty())
        emailField.grabKeyboardFocus();
    else
        passwordField.grabKeyboardFocus();
}

//==============================================================================
void AccountForm::resized()
{
    const auto x = getWidth() / 2 - formWidth / 2;
    const auto shift = creating ? creatingShift : 0;

    emailField.setBounds (x, 334, formWidth, 36);
    passwordField.setBounds (x, 380, formWidth, 36);
    confirmField.setBounds (x, 426, formWidth, 36);
    newsletterToggle.setBounds (x, 472, formWidth, 32);
    submitButton.setBounds (x, 432 + shift, formWidth, 34);

    if (creating)
        switchButton.setBounds (x, 476 + shift, formWidth, 30);
    else
        switchButton.setBounds (x, 476, 154, 30);

    forgotButton.setBounds (getWidth() / 2 + 6, 476, 154, 30);
}

int AccountForm::noticeTop() const noexcept
{
    // In create-account mode the full-width switch button ends at 590: the notice goes below it.
    return creating ? 606 : 564;
}

void AccountForm::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    g.setColour (Theme::text);
    g.setFont (Theme::font (12.0f, true));
    g.drawText ("VLM ACCESS", 16, 0, 200, 44, juce::Justification::centredLeft, true);

    if (logo != nullptr)
        logo->drawWithin (g, { (float) w * 0.5f - 52.0f, 96.0f, 104.0f, 82.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setFont (Theme::font (16.0f, true));
    g.drawText ("Velmora°"_u, 0, 190, w, 30, juce::Justification::centred, true);

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));
    g.drawText (creating ? "Crée ton compte Velmora."_u : "Tes licences et tes plugins au même endroit."_u,
                0,
                220,
                w,
                20,
                juce::Justification::centred,
                true);

    const auto top = noticeTop();

    if (const auto text = controller.notice(); text.isNotEmpty())
    {
        g.setColour (Theme::text);
        WrappedText::draw (g, text, { w / 2 - formWidth / 2, top, formWidth, 40 }, juce::Justification::centredTop, 3);
    }
    else if (controller.isSessionBusy()) // its own request only: installs never make the form busy
    {
        g.drawText (waitingLine(), 0, top, w, 20, juce::Justification::centred, true);
    }
}
