/*
 * Drives the account form through its fields and buttons and compares the outcome with the
 * requests a loopback stub has logged. A test picks the mode, fills the fields, acts, and waits
 * for the controller's tasks to end before it reads the log. The same fixture checks the notices,
 * the return to sign-in after a registration, and when typed passwords are dropped.
 */
#include "ui/MainFixture.h"

// The account form against a loopback service that records what the form sends.

namespace
{
const char* const accountPaths[] = { "/v1/auth/login", "/v1/auth/register", "/v1/auth/forgot-password" };

// Leaves out the catalogue and news requests, which the stub logs too, so loading them can't
// disturb the counts. The comparison is by content, since the path is a std::string.
bool isAccountRequest (const ServiceStub::Request& r)
{
    for (auto* path : accountPaths)
        if (r.path == path)
            return true;
    return false;
}
} // namespace

struct MainFormTest : public StubHolder,
                      public MainTest
{
    // Base classes are built in the order listed, so the stub is already listening when its
    // address is passed on. Swapping the bases would read the stub before it exists.
    MainFormTest() : MainTest (stub.base()) {}

    // Filters a copy of the log, taken under the stub's lock, and keeps its order, so the last
    // element is the newest account request.
    std::vector<ServiceStub::Request> accountRequests() const
    {
        std::vector<ServiceStub::Request> found;
        for (const auto& r : stub.requests())
            if (isAccountRequest (r))
                found.push_back (r);
        return found;
    }

    void fill (const char* email, const char* password, const char* confirmation)
    {
        field ("emailField").setText (utf8 (email));
        field ("passwordField").setText (utf8 (password));
        field ("confirmField").setText (utf8 (confirmation));
    }

    /** Return in a field: the editor hands it on through the message queue. */
    void pressReturn (const char* id)
    {
        EXPECT_TRUE (field (id).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        pumpMessages (50);
    }

    // Also succeeds at once when no task was started, so it suits the cases that send nothing.
    bool settle()
    {
        return waitUntil ([this] { return controller.activeTasks == 0; });
    }
};

TEST_F (MainFormTest, ReturnAndTheButtonsSendWhatWasTyped)
{
    struct Case
    {
        bool creating, newsletter;
        const char *action, *password, *confirmation;
        const char* path; // nullptr: nothing is sent
    };

    // Return in the email field sends nothing in either mode, even with matching passwords (last
    // row). The passwords with spaces and an accent must arrive exactly as typed.
    const Case cases[] = {
        { false, false, "return:emailField", "Pa ss", "", nullptr },
        { false, false, "return:passwordField", " Pa ss ", "", "/v1/auth/login" },
        { false, false, "click:submitButton", "Mötdepasse", "", "/v1/auth/login" },
        { false, false, "click:forgotButton", "", "", "/v1/auth/forgot-password" },
        { true, true, "return:confirmField", "Secret-1", "Secret-1", "/v1/auth/register" },
        { true, false, "return:passwordField", "Secret-1", "Secret-1", "/v1/auth/register" },
        { true, false, "click:submitButton", "Secret-1", "secret-1", nullptr },
        { true, true, "return:emailField", "Secret-1", "Secret-1", nullptr },
    };

    for (const auto& c : cases)
    {
        // The mode comes before the fields because switching it clears both passwords.
        form().setCreating (c.creating);
        fill ("ana@example.com", c.password, c.confirmation);
        button ("newsletterToggle").setToggleState (c.newsletter, juce::dontSendNotification);
        // The log grows across cases, so each one is judged by the difference: the first leaves
        // the count at 0, the second takes it from 0 to 1, the third from 1 to 2.
        const auto before = accountRequests().size();

        const auto action = juce::String (c.action);
        // The text after the colon is the component ID: "return:emailField" presses Return in
        // emailField. The temporary string behind the raw pointer lives until the call ends.
        if (action.startsWith ("return:"))
            pressReturn (action.fromFirstOccurrenceOf (":", false, false).toRawUTF8());
        else
            click (action.fromFirstOccurrenceOf (":", false, false).toRawUTF8());

        // Waiting before the log is read lets a request still under way be counted, including one
        // that should not have been sent.
        ASSERT_TRUE (settle());
        const auto sent = accountRequests();

        if (c.path == nullptr)
        {
            EXPECT_EQ (sent.size(), before) << c.action;
            continue;
        }

        ASSERT_EQ (sent.size(), before + 1) << c.action;
        const auto& r = sent.back();
        EXPECT_EQ (r.path, c.path) << c.action;

        const auto body = juce::JSON::parse (juce::String::fromUTF8 (r.body.c_str()));
        EXPECT_EQ (body["email"].toString(), "ana@example.com");

        if (r.path != "/v1/auth/forgot-password")
        {
            EXPECT_EQ (body["password"].toString(), utf8 (c.password)) << c.action;
        }

        if (r.path == "/v1/auth/register")
        {
            EXPECT_EQ ((bool) body["newsletter"], c.newsletter) << c.action;
        }
    }
}

TEST_F (MainFormTest, DifferingPasswordsSetTheNoticeAndKeepTheFields)
{
    form().setCreating (true);

    // Letter case, a trailing space, an empty password: all differ.
    for (const auto& [password, confirmation] : { std::pair ("Secret-1", "secret-1"), std::pair ("Secret-1", "Secret-1 "), std::pair ("", "x") })
    {
        // Emptied each round, so the notice from the previous pair can't satisfy the check.
        controller.setNotice ({});
        fill ("ana@example.com", password, confirmation);
        click ("submitButton");

        EXPECT_EQ (controller.notice(), utf8 ("Les deux mots de passe ne sont pas identiques.")) << password << " / " << confirmation;
        EXPECT_EQ (field ("passwordField").getText(), password);
        EXPECT_EQ (field ("confirmField").getText(), confirmation);
        EXPECT_TRUE (form().isCreating());
    }

    // Without this wait, a request sent in the background could reach the log after the check.
    ASSERT_TRUE (settle());
    EXPECT_TRUE (accountRequests().empty());
}

TEST_F (MainFormTest, TheWaitingLineSaysWhatTheRequestIs)
{
    EXPECT_EQ (form().waitingLine(), utf8 ("Connexion…"));
    form().setCreating (true);
    EXPECT_EQ (form().waitingLine(), utf8 ("Création du compte…"));
}

TEST_F (MainFormTest, CreatedAccountReturnsToSignInOnceWithTheEmailAndTheNotice)
{
    form().setCreating (true);
    fill ("ana@example.com", "Secret-1", "Secret-1");
    click ("submitButton");

    // The controller's broadcast brings the reaction.
    ASSERT_TRUE (waitUntil ([this] { return ! form().isCreating(); }));

    const auto created = utf8 ("Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi.");
    EXPECT_EQ (controller.notice(), created);
    // The flag has been consumed by the reaction, which is why the later callbacks leave the
    // form's mode alone.
    EXPECT_FALSE (controller.accountCreated.load());
    EXPECT_EQ (field ("emailField").getText(), "ana@example.com");
    EXPECT_TRUE (field ("passwordField").isEmpty());
    EXPECT_TRUE (field ("confirmField").isEmpty());
    EXPECT_EQ (button ("submitButton").getButtonText(), "Se connecter");
    EXPECT_TRUE (onScreen ("forgotButton"));
    EXPECT_FALSE (onScreen ("confirmField"));
    EXPECT_EQ (boundsOf ("submitButton").getY(), 432);

    // Consumed once: later broadcasts only refresh, and leave the notice and a new mode alone.
    main.changeListenerCallback (&controller);
    EXPECT_EQ (controller.notice(), created);

    form().setCreating (true);
    main.changeListenerCallback (&controller);
    EXPECT_TRUE (form().isCreating());
}

TEST_F (MainFormTest, PasswordsAreClearedOnSignOutAndOnEveryModeSwitchButTheEmailStays)
{
    struct Case
    {
        const char* name;
        bool creatingBefore;
        std::function<void()> act;
        bool cleared;
    };

    // signIn sets the controller's flag directly, so this path sends no login request and only the
    // sign-out can clear the fields.
    const auto signInThenOut = [this] {
        signIn();
        click ("signOutButton");
    };
    // The stub answers every login with 401. The rebuild after it shows that refreshing the window
    // keeps the typed passwords too.
    const auto refusedSignIn = [this] {
        click ("submitButton");
        EXPECT_TRUE (settle());
        main.rebuild();
    };

    const Case cases[] = {
        { "signed in, then out", false, signInThenOut, true },
        { "switch button to create", false, [this] { click ("switchButton"); }, true },
        { "switch button back to sign-in", true, [this] { click ("switchButton"); }, true },
        { "same mode again", true, [this] { form().setCreating (true); }, false },
        { "a refused sign-in", false, refusedSignIn, false },
    };

    for (const auto& c : cases)
    {
        // This may itself switch the mode and clear the passwords, so the fields are filled
        // afterwards.
        form().setCreating (c.creatingBefore);
        fill ("ana@example.com", "Secret-1", "Secret-1");

        c.act();

        EXPECT_EQ (field ("emailField").getText(), "ana@example.com") << c.name;
        EXPECT_EQ (field ("passwordField").isEmpty(), c.cleared) << c.name;
        // The confirmation is filled and checked in sign-in mode as well, where the field is
        // hidden.
        EXPECT_EQ (field ("confirmField").isEmpty(), c.cleared) << c.name;
    }

    // After the sign-out, a click on the button sends no password of the last user.
    signIn();
    // The refused sign-in, last in the table, left "Secret-1" in the fields, so this sign-out has
    // a password to clear.
    click ("signOutButton");
    ASSERT_TRUE (onScreen ("submitButton"));
    click ("submitButton");
    ASSERT_TRUE (settle());
    const auto sent = accountRequests();
    ASSERT_FALSE (sent.empty());
    // The log still holds the earlier login with "Secret-1"; the newest entry is the one that must
    // carry an empty password.
    EXPECT_EQ (juce::JSON::parse (juce::String::fromUTF8 (sent.back().body.c_str()))["password"].toString(), "");
}
