// Accounts over real HTTP: registration, confirmation, login, rate limit, token rotation and expiry,
// password reset, and what must never be stored or printed in the clear.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace vlm;
using namespace vlm::test;
using namespace std::chrono_literals;

namespace
{
// Language and newsletter are fixed, so the tests vary just the address and the password.
Json registration (const std::string& email, const std::string& password)
{
    return Json { { "email", email }, { "password", password }, { "lang", "fr" }, { "newsletter", false } };
}

Json credentials (const std::string& email, const std::string& password)
{
    return Json { { "email", email }, { "password", password } };
}

/** Asks again until the answer has this status, for at most ten seconds: for what changes once
    the service's clock has passed a limit. The last answer. */
template <typename Ask>
Answer askUntil (int status, Ask ask)
{
    // The first question is asked whatever the time, and after the deadline the last answer is
    // returned even with the wrong status. Callers therefore compare the status again.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto answer = ask();
    while (answer.status != status && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (20ms); // between two questions, not instead of one
        answer = ask();
    }
    return answer;
}
} // namespace

// Walks one account through its life: registered, refused with the right password, confirmed by
// the mailed link, signed in, and the link refused on a second visit.
TEST (AuthTest, NewAccountSignsInOnlyAfterItsConfirmationLink)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    const auto reg = http.post ("/v1/auth/register", registration ("new.user@example.com", "correct horse 1"));
    ASSERT_EQ (reg.status, 200) << reg.body;

    const auto mail = service.waitForStderr ("to=new.user@example.com");
    const auto link = linkIn (mail);
    // Searching backwards from position 0 can match just at the start, so this is a "begins with"
    // test. The link must carry the service's own address with the port chosen at start, or it
    // could not be followed.
    ASSERT_EQ (link.rfind (service.baseUrl() + "/v1/auth/confirm?token=", 0), 0u) << mail;

    // The password is right here, so the 403 comes from the missing confirmation alone.
    const auto early = http.post ("/v1/auth/login", credentials ("new.user@example.com", "correct horse 1"));
    EXPECT_EQ (early.status, 403);
    EXPECT_EQ (early.errorCode(), "email_not_verified");

    EXPECT_EQ (http.getUrl (link).status, 200);

    const auto tokens = http.login ("new.user@example.com", "correct horse 1");
    EXPECT_FALSE (tokens.access.empty());
    EXPECT_FALSE (tokens.refresh.empty());
    EXPECT_NE (tokens.access, tokens.refresh);

    // The link was used up by the visit above. A spent token and an invented one both give 400.
    const auto again = http.getUrl (link);
    EXPECT_EQ (again.status, 400) << "a confirmation link works once";
    EXPECT_EQ (again.errorCode(), "invalid_token");
    EXPECT_EQ (http.get ("/v1/auth/confirm?token=made-up").status, 400);
}

// The password has to be checked before the confirmation state. The other order would answer 403
// here and tell a stranger that the address is registered and waiting.
TEST (AuthTest, UnconfirmedAccountWithWrongPasswordIsNotRevealedAsUnconfirmed)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    ASSERT_EQ (http.post ("/v1/auth/register", registration ("pending@example.com", "long enough pw")).status, 200);

    const auto answer = http.post ("/v1/auth/login", credentials ("pending@example.com", "not the password"));
    EXPECT_EQ (answer.status, 401);
    EXPECT_EQ (answer.errorCode(), "bad_credentials");
}

// Compares the answers for a free and a taken address byte for byte, since a difference in status
// or body would show who has an account. The difference goes to the owner of the address by mail
// instead.
TEST (AuthTest, TakenAddressGetsTheSameAnswerAndItsOwnerIsMailed)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    const auto fresh = http.post ("/v1/auth/register", registration ("someone@example.com", "a new password"));
    const auto taken = http.post ("/v1/auth/register", registration (demoEmail, "a new password"));

    EXPECT_EQ (taken.status, fresh.status);
    EXPECT_EQ (taken.body, fresh.body);
    EXPECT_FALSE (service.waitForStderr (std::string ("to=") + demoEmail).empty());

    // The existing account keeps its password.
    EXPECT_FALSE (http.login (demoEmail, demoPassword).access.empty());
    // The password sent with the second registration must not replace the stored one, or anybody
    // could take over an account by registering its address.
    EXPECT_TRUE (http.login (demoEmail, "a new password").access.empty());

    // Registering an address again before confirming it sends a fresh confirmation link, which works.
    EXPECT_FALSE (service.waitForStderr ("to=someone@example.com").empty());
    const auto repeat = http.post ("/v1/auth/register", registration ("someone@example.com", "another password"));
    EXPECT_EQ (repeat.body, fresh.body);
    // A line already returned is not returned again, and the wait above took the first mail. This
    // one therefore yields the second mail with the fresh link.
    const auto link = linkIn (service.waitForStderr ("to=someone@example.com"));
    ASSERT_NE (link.find ("/v1/auth/confirm?token="), std::string::npos);
    EXPECT_EQ (http.getUrl (link).status, 200);
    EXPECT_FALSE (http.login ("someone@example.com", "a new password").access.empty()) << "the first password stays";
}

// Confirmation is automatic here, so a failed sign-in can be blamed on the spelling of the
// address.
TEST (AuthTest, RegistrationTrimsAndLowerCasesTheAddress)
{
    LocalServiceProcess service ({ "--auto-confirm" });
    ServiceClient http (service);

    ASSERT_EQ (http.post ("/v1/auth/register", registration ("  Mixed.Case@Example.COM ", "0123456789")).status, 200);
    EXPECT_FALSE (http.login ("mixed.case@example.com", "0123456789").access.empty());
    // Signing in applies the same clean-up to what the user types, a trailing tab included.
    EXPECT_FALSE (http.login ("MIXED.case@example.com\t", "0123456789").access.empty());
}

TEST (AuthTest, AutoConfirmSignsInAtOnceAndStillMailsTheLink)
{
    LocalServiceProcess service ({ "--auto-confirm" });
    ServiceClient http (service);

    ASSERT_EQ (http.post ("/v1/auth/register", registration ("quick@example.com", "0123456789")).status, 200);
    EXPECT_FALSE (http.login ("quick@example.com", "0123456789").access.empty()) << "no link needed";

    // The mail is sent even though the account is already confirmed, so tests can use the link in
    // this mode too.
    const auto link = linkIn (service.waitForStderr ("to=quick@example.com"));
    ASSERT_EQ (link.rfind (service.baseUrl() + "/v1/auth/confirm?token=", 0), 0u) << link;
    EXPECT_EQ (http.getUrl (link).status, 200) << "following it anyway does no harm";
    EXPECT_FALSE (http.login ("quick@example.com", "0123456789").access.empty());
}

TEST (AuthTest, InvalidRegistrationsAreRefusedWithoutMail)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    // The bodies are raw text because several have missing fields or wrong types. Nine two-byte
    // characters take 18 bytes, so a check that counted bytes against the minimum of 10 would
    // wrongly accept them.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "empty address", R"({"email":"","password":"0123456789"})" },
        { "no at sign", R"({"email":"user.example.com","password":"0123456789"})" },
        { "no domain dot", R"({"email":"user@localhost","password":"0123456789"})" },
        { "two at signs", R"({"email":"a@b@example.com","password":"0123456789"})" },
        { "space inside", R"({"email":"us er@example.com","password":"0123456789"})" },
        { "empty local part", R"({"email":"@example.com","password":"0123456789"})" },
        { "empty domain label", R"({"email":"user@.example.com","password":"0123456789"})" },
        { "hyphen-edged label", R"({"email":"user@-example.com","password":"0123456789"})" },
        { "9-character password", R"({"email":"user@example.com","password":"123456789"})" },
        { "9 two-byte characters", R"({"email":"user@example.com","password":"ééééééééé"})" },
        { "missing password", R"({"email":"user@example.com"})" },
        { "missing address", R"({"password":"0123456789"})" },
        { "address is a number", R"({"email":42,"password":"0123456789"})" },
        { "password is null", R"({"email":"user@example.com","password":null})" },
        { "lang is a number", R"({"email":"user@example.com","password":"0123456789","lang":1})" },
        { "newsletter is a string", R"({"email":"user@example.com","password":"0123456789","newsletter":"yes"})" },
    };

    for (const auto& [name, body] : cases)
    {
        const auto answer = http.post ("/v1/auth/register", body);
        EXPECT_EQ (answer.status, 400) << name;
        EXPECT_EQ (answer.errorCode(), "invalid_request") << name;
    }
    // No line may contain the word "mail" after all these refusals. When the test passes, this
    // wait lasts its full 300 ms, which is why it is shorter than the default.
    EXPECT_TRUE (service.waitForStderr ("mail", 300ms).empty());

    // The boundary itself is accepted: exactly 10 characters, counted as characters.
    EXPECT_EQ (http.post ("/v1/auth/register", R"({"email":"user@example.com","password":"éééééééééé"})").status, 200);
}

// The refusals share one status and one code, so the answer does not show whether the address or
// the password was wrong.
TEST (AuthTest, LoginAnswersByCase)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    struct Case
    {
        const char* name;
        std::string email, password;
        int status;
        const char* code;
    };
    // A success carries no error code, so its expected code is empty and the same comparison
    // serves both outcomes. The wrong passwords differ from the right one by one added character
    // or by case alone.
    const std::vector<Case> cases {
        { "demo account", demoEmail, demoPassword, 200, "" },
        { "address case/spaces", " DEMO@velmora.example ", demoPassword, 200, "" },
        { "wrong password", demoEmail, "velmora-demo!", 401, "bad_credentials" },
        { "password case", demoEmail, "VELMORA-DEMO", 401, "bad_credentials" },
        { "unknown address", "nobody@example.com", demoPassword, 401, "bad_credentials" },
        { "implausible address", "nobody", demoPassword, 401, "bad_credentials" },
    };

    for (const auto& c : cases)
    {
        const auto answer = http.post ("/v1/auth/login", credentials (c.email, c.password));
        EXPECT_EQ (answer.status, c.status) << c.name;
        EXPECT_EQ (answer.errorCode(), c.code) << c.name;
        if (c.status == 200)
        {
            EXPECT_TRUE (member (answer.json, "access_token").is_string()) << c.name;
            EXPECT_TRUE (member (answer.json, "refresh_token").is_string()) << c.name;
        }
    }
}

// Three failures use up the allowance; the fourth attempt gets 429 although its password is right.
// The launcher's cheap password hashing helps the failures and the checks after them fit into the
// two-second window.
TEST (AuthTest, RepeatedFailuresForOneAddressAreRateLimitedWithinTheWindow)
{
    LocalServiceProcess service ({ "--login-max-failures", "3", "--login-window", "2" });
    ServiceClient http (service);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, "wrong password")).status, 401) << i;

    // Even the right password is refused now, with a hint when to come back.
    const auto limited = http.post ("/v1/auth/login", credentials (demoEmail, demoPassword));
    EXPECT_EQ (limited.status, 429);
    EXPECT_EQ (limited.errorCode(), "rate_limited");
    EXPECT_FALSE (limited.header ("Retry-After").empty());

    // Another address is not affected, whatever its spelling of the blocked one.
    EXPECT_EQ (http.post ("/v1/auth/login", credentials ("other@example.com", "wrong password")).status, 401);
    // The address is trimmed and lower-cased before failures are counted, so another spelling does
    // not open a new allowance.
    EXPECT_EQ (http.post ("/v1/auth/login", credentials (" Demo@Velmora.Example", demoPassword)).status, 429);

    // A refused attempt takes nothing from the allowance, so asking again does not prolong the wait.
    EXPECT_EQ (askUntil (200, [&] { return http.post ("/v1/auth/login", credentials (demoEmail, demoPassword)); }).status, 200);
}

// Sends 60 wrong passwords at once against a limit of 5. If failures were counted only after the
// slow hash, overlapping attempts would all see a low count and be checked; a place in the
// allowance has to be taken before the hash starts.
TEST (AuthTest, ParallelWrongPasswordsAreCheckedNoMoreOftenThanTheLimitAllows)
{
    // A costlier hash than the other tests use, so that the attempts really overlap.
    constexpr int limit = 5, attempts = 60;
    // Extra arguments follow the launcher's cheap hash settings and override them; 16384 KiB is 16
    // MiB for each hash. The 600-second window is long enough that no failure should expire during
    // the test.
    LocalServiceProcess service ({ "--login-max-failures", std::to_string (limit), "--login-window", "600", "--pwhash-ops", "2", "--pwhash-mem-kib", "16384" });
    ServiceClient http (service);

    // The vector has its full size before the threads start and each thread writes its own
    // element, so no lock is needed. A vector that grew meanwhile could move the elements under
    // them.
    std::vector<Answer> answers (attempts);
    std::vector<std::thread> clients;
    for (int i = 0; i < attempts; ++i)
        clients.emplace_back ([&http, &answers, i] { answers[static_cast<size_t> (i)] = http.post ("/v1/auth/login", credentials (demoEmail, "wrong password " + std::to_string (i))); });
    // All threads must have finished before the answers are read below.
    for (auto& c : clients)
        c.join();

    // Only a checked password can answer bad_credentials; every other attempt is refused unchecked.
    int checked = 0, limited = 0;
    for (const auto& a : answers)
    {
        if (a.status == 401 && a.errorCode() == "bad_credentials")
            ++checked;
        else if (a.status == 429 && a.errorCode() == "rate_limited" && ! a.header ("Retry-After").empty())
            ++limited;
        else
            ADD_FAILURE() << "unexpected answer " << a.status << " " << a.body << a.failure;
    }
    // Exactly 5 attempts were checked and the other 55 refused. Fewer than 5 would mean that
    // refused attempts also use up the allowance.
    EXPECT_EQ (checked, limit);
    EXPECT_EQ (limited, attempts - limit);

    // The right password waits for the window like any other attempt; other addresses are unaffected.
    const auto right = http.post ("/v1/auth/login", credentials (demoEmail, demoPassword));
    EXPECT_EQ (right.status, 429);
    EXPECT_EQ (right.errorCode(), "rate_limited");
    // A missing or non-numeric header converts to 0, which the next check rejects. The upper bound
    // is the window itself, since no wait can be longer than that.
    const auto retryAfter = std::atoi (right.header ("Retry-After").c_str());
    EXPECT_GT (retryAfter, 0);
    EXPECT_LE (retryAfter, 600);
    EXPECT_EQ (http.post ("/v1/auth/login", credentials ("other@example.com", "wrong password")).status, 401);
}

// Uses up an allowance of two, waits the window out by asking repeatedly, and then uses up a
// second allowance to show that the success reset the count.
TEST (AuthTest, RightPasswordAfterTheWindowSignsInAndStartsAFreshAllowance)
{
    LocalServiceProcess service ({ "--login-max-failures", "2", "--login-window", "2" });
    ServiceClient http (service);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, "wrong password")).status, 401) << i;
    EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, demoPassword)).status, 429);

    // Refused attempts are not charged, so asking again does not push the window out.
    Answer answer;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The loop leaves on anything but 429, so an unexpected 401 or a lost connection shows at once
    // in the check below instead of after 20 seconds.
    do
    {
        std::this_thread::sleep_for (100ms);
        answer = http.post ("/v1/auth/login", credentials (demoEmail, demoPassword));
    } while (answer.status == 429 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ (answer.status, 200) << answer.body;

    // The success cleared the count: the full allowance is there again.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, "wrong password")).status, 401) << i;
    // Two failures were answered with 401 again, and the third attempt meets the limit. This shows
    // that the limit still holds after the reset.
    EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, "wrong password")).status, 429);
}

// With a limit of two, the order failure, success, failure, success works only if the first
// success clears the count. Otherwise the second failure would make two and the last sign-in would
// get 429.
TEST (AuthTest, SuccessfulLoginClearsEarlierFailures)
{
    LocalServiceProcess service ({ "--login-max-failures", "2", "--login-window", "60" });
    ServiceClient http (service);

    EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, "wrong password")).status, 401);
    EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, demoPassword)).status, 200);
    EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, "wrong password")).status, 401);
    EXPECT_EQ (http.post ("/v1/auth/login", credentials (demoEmail, demoPassword)).status, 200);
}

// Follows a chain of refresh tokens: each use gives a new pair and retires the token that was
// used.
TEST (AuthTest, RefreshRotatesAndTheOldRefreshTokenStopsWorking)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto first = http.login (demoEmail, demoPassword);
    ASSERT_FALSE (first.refresh.empty());

    const auto rotated = http.post ("/v1/auth/refresh", Json { { "refresh_token", first.refresh } });
    ASSERT_EQ (rotated.status, 200);
    const auto access2 = stringOf (member (rotated.json, "access_token"));
    const auto refresh2 = stringOf (member (rotated.json, "refresh_token"));
    EXPECT_FALSE (access2.empty());
    EXPECT_NE (access2, first.access);
    EXPECT_NE (refresh2, first.refresh);
    // The new access token must work on a protected address, not merely differ from the old one.
    EXPECT_EQ (http.get ("/v1/download/quilon/linux", ServiceClient::bearer (access2)).status, 200);

    const auto reused = http.post ("/v1/auth/refresh", Json { { "refresh_token", first.refresh } });
    EXPECT_EQ (reused.status, 401);
    EXPECT_EQ (reused.errorCode(), "unauthorized");

    // Presenting the retired token above must not have ended the session: its successor still
    // works.
    EXPECT_EQ (http.post ("/v1/auth/refresh", Json { { "refresh_token", refresh2 } }).status, 200);

    // Tokens the service does not know get the same 401 as a retired one, so the client has one
    // case to handle: sign in again.
    for (const auto* token : { "", "made-up-token" })
    {
        const auto unknown = http.post ("/v1/auth/refresh", Json { { "refresh_token", token } });
        EXPECT_EQ (unknown.status, 401) << token;
        EXPECT_EQ (unknown.errorCode(), "unauthorized") << token;
    }

    // An access token is not a refresh token.
    EXPECT_EQ (http.post ("/v1/auth/refresh", Json { { "refresh_token", access2 } }).status, 401);
}

// An access token that lives one second is used once while fresh, then until it is refused. The
// refresh token from the same sign-in must still bring a working one.
TEST (AuthTest, AccessTokenExpiresAndRefreshBringsANewOne)
{
    LocalServiceProcess service ({ "--access-ttl", "1" });
    ServiceClient http (service);
    const auto tokens = http.login (demoEmail, demoPassword);
    ASSERT_FALSE (tokens.access.empty());

    EXPECT_EQ (http.get ("/v1/download/quilon/linux", ServiceClient::bearer (tokens.access)).status, 200);

    // Using the token does not lengthen its life; otherwise these repeated questions would keep it
    // valid until the ten seconds ran out.
    const auto expired = askUntil (401, [&] { return http.get ("/v1/download/quilon/linux", ServiceClient::bearer (tokens.access)); });
    EXPECT_EQ (expired.status, 401);
    EXPECT_EQ (expired.errorCode(), "unauthorized");

    const auto renewed = http.post ("/v1/auth/refresh", Json { { "refresh_token", tokens.refresh } });
    ASSERT_EQ (renewed.status, 200);
    const auto access = stringOf (member (renewed.json, "access_token"));
    EXPECT_EQ (http.get ("/v1/download/quilon/linux", ServiceClient::bearer (access)).status, 200);
}

TEST (AuthTest, RefreshTokenExpires)
{
    LocalServiceProcess service ({ "--refresh-ttl", "1" });
    ServiceClient http (service);
    const auto tokens = http.login (demoEmail, demoPassword);
    ASSERT_FALSE (tokens.refresh.empty());

    // Asking before it expires would turn the token over, which a refusal of the old one
    // would then mistake for its expiry: this one question comes once the second has passed.
    std::this_thread::sleep_for (1300ms);
    // A refusal here can come only from the token's age, as nothing has used it before.
    const auto answer = http.post ("/v1/auth/refresh", Json { { "refresh_token", tokens.refresh } });
    EXPECT_EQ (answer.status, 401);
    EXPECT_EQ (answer.errorCode(), "unauthorized");
}

// The answers for a known and an unknown address must be identical, since this request needs no
// sign-in and could otherwise be used to find accounts. Only the mail differs.
TEST (AuthTest, ForgotPasswordAnswersAlikeAndMailsOnlyExistingAccounts)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    // The leading space and the capitals are cleaned up here as they are at sign-in, so the demo
    // account is found.
    const auto known = http.post ("/v1/auth/forgot-password", R"({"email":" Demo@Velmora.example","lang":"de"})");
    const auto unknown = http.post ("/v1/auth/forgot-password", R"({"email":"nobody@example.com","lang":"de"})");
    EXPECT_EQ (known.status, 200);
    EXPECT_EQ (unknown.status, known.status);
    EXPECT_EQ (unknown.body, known.body);

    const auto mail = service.waitForStderr (std::string ("to=") + demoEmail);
    EXPECT_EQ (linkIn (mail).rfind (service.baseUrl() + "/v1/auth/reset?token=", 0), 0u) << mail;
    // The mail for the known address, requested first, has already arrived, so a short wait is
    // enough to notice one that should not exist.
    EXPECT_TRUE (service.waitForStderr ("to=nobody@example.com", 300ms).empty());

    // A malformed request may be answered differently, because the 400 depends on the form of the
    // body and not on whether an account exists.
    for (const auto* body : { R"({"email":"not-an-address","lang":"en"})", R"({"lang":"en"})", R"({"email":["demo@velmora.example"]})", R"({"email":"demo@velmora.example","lang":false})" })
    {
        const auto bad = http.post ("/v1/auth/forgot-password", body);
        EXPECT_EQ (bad.status, 400) << body;
        EXPECT_EQ (bad.errorCode(), "invalid_request") << body;
    }
}

// A reset has to do three things: replace the password, end the sessions opened before it, and
// spend the link. Opening the page and a refused password must leave the link usable.
TEST (AuthTest, ResetLinkSetsANewPasswordOnceAndEndsOldSessions)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    // These tokens are taken before the reset so that the test can show later that they have
    // stopped working.
    const auto before = http.login (demoEmail, demoPassword);
    ASSERT_FALSE (before.refresh.empty());

    ASSERT_EQ (http.post ("/v1/auth/forgot-password", Json { { "email", demoEmail } }).status, 200);
    const auto link = linkIn (service.waitForStderr (std::string ("to=") + demoEmail));
    ASSERT_FALSE (link.empty());
    // The 6 is the length of "token=", and the token runs to the end of the link.
    const auto token = link.substr (link.find ("token=") + 6);

    // Opening the link just shows the form that sends the new password. The token must survive the
    // visit, as the requests below still need it.
    const auto page = http.getUrl (link);
    EXPECT_EQ (page.status, 200);
    EXPECT_NE (page.body.find ("/v1/auth/reset-password"), std::string::npos);

    // A too-short password is refused and does not use up the link.
    const auto shortPassword = http.post ("/v1/auth/reset-password",
                                          Json { { "token", token }, { "password", "short" } });
    EXPECT_EQ (shortPassword.status, 400);
    EXPECT_EQ (shortPassword.errorCode(), "invalid_request");

    EXPECT_EQ (http.post ("/v1/auth/reset-password",
                          Json { { "token", token }, { "password", "a brand new one" } })
                   .status,
               200);

    EXPECT_TRUE (http.login (demoEmail, demoPassword).access.empty());
    EXPECT_FALSE (http.login (demoEmail, "a brand new one").access.empty());
    // Whoever knew the old password may hold these tokens, so both end with the reset. The access
    // token is refused too, although it was issued moments ago.
    EXPECT_EQ (http.post ("/v1/auth/refresh", Json { { "refresh_token", before.refresh } }).status, 401);
    EXPECT_EQ (http.get ("/v1/download/quilon/linux", ServiceClient::bearer (before.access)).status, 401);

    // The password is long enough, so the refusal is about the spent token, as the error code
    // confirms.
    const auto reused = http.post ("/v1/auth/reset-password",
                                   Json { { "token", token }, { "password", "yet another one" } });
    EXPECT_EQ (reused.status, 400);
    EXPECT_EQ (reused.errorCode(), "invalid_token");
}

// Collects the passwords and the tokens handed out, then searches the service's printed lines and
// its stored files for each of them.
TEST (AuthTest, TokensAndPasswordsAreNeitherPrintedNorStoredInTheClear)
{
    // Declared outside the block so that the folder's path is still known after the service has
    // been destroyed.
    std::string dataDir;
    std::vector<std::string> secrets { demoPassword, "my own secret pw" };
    {
        LocalServiceProcess service ({ "--auto-confirm" });
        ServiceClient http (service);
        dataDir = service.dataDir();

        ASSERT_EQ (http.post ("/v1/auth/register", registration ("me@example.com", "my own secret pw")).status, 200);
        const auto tokens = http.login ("me@example.com", "my own secret pw");
        const auto demo = http.login (demoEmail, demoPassword);
        // The refresh adds a second pair of tokens, so those issued by rotation are covered as
        // well as those from a sign-in.
        const auto rotated = http.post ("/v1/auth/refresh", Json { { "refresh_token", demo.refresh } });
        for (const auto* t : { &tokens.access, &tokens.refresh, &demo.access, &demo.refresh })
            secrets.push_back (*t);
        secrets.push_back (stringOf (member (rotated.json, "access_token")));
        secrets.push_back (stringOf (member (rotated.json, "refresh_token")));

        for (const auto& line : service.stderrLines())
            for (const auto& s : secrets)
                EXPECT_EQ (line.find (s), std::string::npos) << "printed: " << line;

        // Everything the service wrote in its data folder, database and journal included.
        std::string stored;
        // The packages are skipped: they are product files and hold no account data. Reading
        // happens while the service runs, so the database's side files are still there to be
        // searched.
        for (const auto& entry : std::filesystem::recursive_directory_iterator (dataDir))
            if (entry.is_regular_file() && entry.path().string().find ("/packages/") == std::string::npos)
                stored += readFile (entry.path().string());
        // Guards the search below: if the database had not been read, looking for secrets in the
        // wrong text would pass without proving anything. The address is stored readable, so it
        // serves as the marker.
        ASSERT_NE (stored.find ("me@example.com"), std::string::npos) << "the database was not found";
        for (const auto& s : secrets)
            EXPECT_EQ (stored.find (s), std::string::npos) << "stored in the clear";
        // This is how libsodium's Argon2id password strings begin, so finding it shows that the
        // passwords are kept as hashes.
        EXPECT_NE (stored.find ("$argon2id$"), std::string::npos);
    }
    // The service went out of scope at the end of the block, and its destructor stops the process
    // before it removes the folder.
    EXPECT_FALSE (std::filesystem::exists (dataDir)) << "the launcher removes its data folder";
}
