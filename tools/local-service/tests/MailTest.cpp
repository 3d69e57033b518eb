// The development mail sink: every mail the service would send is one line on standard error,
// whatever the mode, and every link in it works.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace vlm;
using namespace vlm::test;

namespace
{
// expectLinkWorks signs in with this same password after a confirmation, so the two literals must
// stay equal.
Json registration (const std::string& email, const std::string& lang)
{
    return Json { { "email", email }, { "password", "0123456789" }, { "lang", lang }, { "newsletter", false } };
}

/** What follows a mail's link proves it: a confirmation signs the account in, a reset sets a password. */
void expectLinkWorks (ServiceClient& http, const std::string& link, const std::string& email, const std::string& context)
{
    // The path decides what the link must do. A link that is not a confirmation is handled as a
    // password reset.
    if (link.find ("/v1/auth/confirm?token=") != std::string::npos)
    {
        EXPECT_EQ (http.getUrl (link).status, 200) << context;
        // login gives empty tokens for an answer other than 200, so a non-empty access token shows
        // that the account can be used.
        EXPECT_FALSE (http.login (email, "0123456789").access.empty()) << context;
    }
    else
    {
        EXPECT_EQ (http.getUrl (link).status, 200) << context;
        // Skips the six characters of "token=" and takes the rest of the link, so the token has to
        // be the last thing in it.
        const auto token = link.substr (link.find ("token=") + 6);
        // The page was already opened with a GET above, so opening it must not use the token up.
        EXPECT_EQ (http.post ("/v1/auth/reset-password", Json { { "token", token }, { "password", "reset by mail" } }).status, 200) << context;
        // From here on the account has the new password, so later steps against the same service
        // cannot sign in with the old one.
        EXPECT_FALSE (http.login (email, "reset by mail").access.empty()) << context;
    }
}
} // namespace

TEST (MailTest, EveryMailIsOneLineOnStandardErrorInEveryMode)
{
    struct Case
    {
        const char* name;
        std::function<void (ServiceClient&)> trigger;
        std::string to, subject, linkPath;
    };

    for (const bool autoConfirm : { false, true })
    {
        LocalServiceProcess service (autoConfirm ? std::vector<std::string> { "--auto-confirm" } : std::vector<std::string> {});
        ServiceClient http (service);
        const std::string mode = autoConfirm ? "--auto-confirm" : "default";

        const std::vector<Case> cases {
            { "new account", [] (ServiceClient& c) { c.post ("/v1/auth/register", registration ("new@example.com", "fr")); }, "new@example.com", "Confirme ton compte Velmora", "/v1/auth/confirm?token=" },
            { "address of a confirmed account", [] (ServiceClient& c) { c.post ("/v1/auth/register", registration (demoEmail, "de")); }, demoEmail, "Jemand wollte mit deiner Adresse ein Velmora-Konto anlegen", "/v1/auth/reset?token=" },
            { "forgotten password", [] (ServiceClient& c) { c.post ("/v1/auth/forgot-password", Json { { "email", "new@example.com" }, { "lang", "es" } }); }, "new@example.com", "Restablece tu contraseña de Velmora", "/v1/auth/reset?token=" },
        };

        for (const auto& c : cases)
        {
            const auto context = mode + ": " + c.name;
            // Counted before the request, so that the comparison below sees just the lines this
            // case caused.
            const auto before = service.stderrLines().size();
            c.trigger (http);

            const auto line = service.waitForStderr ("to=" + c.to + " ");
            ASSERT_FALSE (line.empty()) << context;
            // regex_match must cover the whole line, so extra text before or after the mail fails.
            // The raw string needs its own delimiter because the pattern itself contains a closing
            // bracket followed by a quote.
            const std::regex format (R"re(mail to=(\S+) subject="([^"]*)" link=(\S+))re");
            std::smatch parts;
            ASSERT_TRUE (std::regex_match (line, parts, format)) << context << ": " << line;
            EXPECT_EQ (parts[1].str(), c.to) << context;
            EXPECT_EQ (parts[2].str(), c.subject) << context;
            // rfind with position 0 looks at the start only, so the link has to begin with this
            // service's own address and the expected path.
            EXPECT_EQ (parts[3].str().rfind (service.baseUrl() + c.linkPath, 0), 0u) << context << ": " << line;
            // Checked before the link is followed, because following it sends further requests to
            // the service.
            EXPECT_EQ (service.stderrLines().size(), before + 1) << context << ": exactly one line per mail";

            expectLinkWorks (http, parts[3].str(), c.to, context);
        }

        // A second registration of an address nobody has confirmed yet sends a fresh confirmation;
        // with --auto-confirm there is no such address, so the owner gets the notice instead.
        http.post ("/v1/auth/register", registration ("late@example.com", "en"));
        // The first mail must have arrived before the second registration, or the next wait could
        // pick up the wrong one.
        ASSERT_FALSE (service.waitForStderr ("to=late@example.com ").empty()) << mode;
        http.post ("/v1/auth/register", registration ("late@example.com", "en"));
        const auto again = service.waitForStderr ("to=late@example.com ");
        const auto expectedPath = autoConfirm ? "/v1/auth/reset?token=" : "/v1/auth/confirm?token=";
        EXPECT_NE (linkIn (again).find (expectedPath), std::string::npos) << mode << ": " << again;
    }
}
