/*
 * Runs the account life cycle on top of a database, a mail sink and a login limiter: a request
 * body is checked field by field, then turned into a Reply. Random tokens link the steps:
 * registration and reset requests mail a link, opening it takes its token out of the database, and
 * login or refresh hands out an access and refresh pair. The database receives digests, while the
 * clear token goes to the client or into the mail. Times are in milliseconds, so option lifetimes
 * are multiplied by 1000.
 */
#include "Accounts.h"

#include <chrono>
#include <map>

namespace vlm
{

namespace
{
    // The kind is stored with each token and must match on lookup, so a refresh token cannot pass
    // as an access token, nor a confirmation link as a reset link.
    const char* const accessKind = "access";
    const char* const refreshKind = "refresh";
    const char* const confirmKind = "confirm";
    const char* const resetKind = "reset";

    // Far above any real password; bounds the cost of hashing hostile input.
    constexpr size_t maxPasswordBytes = 1024;

    std::string subject (const std::string& what, const std::string& lang)
    {
        static const std::map<std::string, std::map<std::string, std::string>> texts {
            { "confirm", { { "en", "Confirm your Velmora account" }, { "fr", "Confirme ton compte Velmora" }, { "es", "Confirma tu cuenta de Velmora" }, { "de", "Bestätige dein Velmora-Konto" } } },
            { "reset", { { "en", "Reset your Velmora password" }, { "fr", "Réinitialise ton mot de passe Velmora" }, { "es", "Restablece tu contraseña de Velmora" }, { "de", "Setze dein Velmora-Passwort zurück" } } },
            { "taken", { { "en", "Someone tried to create a Velmora account with your address" }, { "fr", "Quelqu'un a tenté de créer un compte Velmora avec ton adresse" }, { "es", "Alguien intentó crear una cuenta de Velmora con tu dirección" }, { "de", "Jemand wollte mit deiner Adresse ein Velmora-Konto anlegen" } } },
        };
        const auto& byLang = texts.at (what);
        auto found = byLang.find (lang);
        return found != byLang.end() ? found->second : byLang.at ("en");
    }

    bool isOneOf (char c, const char* set)
    {
        for (; *set != '\0'; ++set)
            if (*set == c)
                return true;
        return false;
    }
} // namespace

Accounts::Accounts (const Options& o, Database& d, MailSink& m, std::string base)
    : options (o), db (d), mail (m), baseUrl (std::move (base)), crypto (o.pwhashOps, o.pwhashMemKib * 1024), limiter (o.loginMaxFailures, o.loginWindow * 1000)
{
    // The hash of a random token that is not kept, made with the same limits as new account
    // hashes, so checking against it costs about as much as checking one of those.
    dummyHash = crypto.hashPassword (Crypto::randomToken());
}

int64_t Accounts::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}

std::string Accounts::normaliseEmail (const std::string& raw)
{
    const auto first = raw.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = raw.find_last_not_of (" \t\r\n");
    std::string email = raw.substr (first, last - first + 1);
    for (auto& c : email)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

    // `at` is also the length of the local part, so the limits are 1 to 64 bytes before the sign
    // and 254 in total. A second sign is refused.
    const auto at = email.find ('@');
    if (email.size() > 254 || at == std::string::npos || at == 0 || at > 64
        || email.find ('@', at + 1) != std::string::npos)
        return {};

    const std::string local = email.substr (0, at);
    const std::string domain = email.substr (at + 1);

    for (const char c : local)
    {
        const auto u = static_cast<unsigned char> (c);
        if (u <= 0x20 || u >= 0x7f || isOneOf (c, "\"(),:;<>[\\]"))
            return {};
    }
    if (local.front() == '.' || local.back() == '.' || local.find ("..") != std::string::npos)
        return {};

    // Domain: dot-separated labels of letters, digits and inner hyphens, at least two labels.
    if (domain.empty() || domain.find ('.') == std::string::npos)
        return {};
    size_t start = 0;
    // For "example.com" the labels span 0 to 7 and 8 to 11, then start becomes 12 and ends the
    // loop. The <= lets a trailing dot, as in "example.com.", yield an empty last label, which is
    // refused.
    while (start <= domain.size())
    {
        auto end = domain.find ('.', start);
        if (end == std::string::npos)
            end = domain.size();
        const std::string label = domain.substr (start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return {};
        for (const char c : label)
            if (! ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return {};
        start = end + 1;
    }
    return email;
}

// The upper limit is in bytes, the lower one in code points: ten "é" are 20 bytes but count as 10,
// since the second byte of each, 0xA9, is a continuation byte.
bool Accounts::validPassword (const std::string& password)
{
    if (password.size() > maxPasswordBytes)
        return false;
    size_t characters = 0;
    for (const char c : password)
        if ((static_cast<unsigned char> (c) & 0xC0) != 0x80) // count UTF-8 code points, not bytes
            ++characters;
    return characters >= 10;
}

std::string Accounts::normaliseLang (const Json& lang)
{
    const auto& code = stringOf (lang);
    return (code == "fr" || code == "es" || code == "de") ? code : "en";
}

// An account already there is left as it is, so a changed demo password in the options does not
// reach it. A new one starts verified and gets no mail.
void Accounts::ensureDemoAccount()
{
    if (options.demoEmail.empty())
        return;
    const auto email = normaliseEmail (options.demoEmail);
    if (email.empty() || db.findAccount (email))
        return;
    db.createAccount (email, crypto.hashPassword (options.demoPassword), true, "en", false);
}

std::string Accounts::issueLink (int64_t accountId, const std::string& kind, const std::string& path)
{
    // The link cannot be rebuilt from the stored digest, so a repeat mail needs a new token. The
    // token is URL-safe base64 and needs no escaping in the query.
    const auto token = Crypto::randomToken();
    db.addToken (Crypto::tokenDigest (token), kind, accountId, nowMs() + options.linkTtl * 1000);
    return baseUrl + path + "?token=" + token;
}

void Accounts::mailConfirmation (const Database::Account& account)
{
    mail.send (account.email, subject ("confirm", account.lang), issueLink (account.id, confirmKind, "/v1/auth/confirm"));
}

void Accounts::mailReset (const Database::Account& account, const std::string& lang)
{
    mail.send (account.email, subject ("reset", lang), issueLink (account.id, resetKind, "/v1/auth/reset"));
}

Reply Accounts::registerAccount (const Json& body)
{
    const auto& email = member (body, "email");
    const auto& password = member (body, "password");
    const auto& lang = member (body, "lang");
    const auto& newsletter = member (body, "newsletter");

    if (! email.is_string() || ! password.is_string()
        || ! (lang.is_null() || lang.is_string()) || ! (newsletter.is_null() || newsletter.is_boolean()))
        return Reply::error (400, "invalid_request");

    const auto address = normaliseEmail (stringOf (email));
    if (address.empty() || ! validPassword (stringOf (password)))
        return Reply::error (400, "invalid_request");

    const auto language = normaliseLang (lang);

    // Hash before looking the address up, so a taken address costs the same time as a new one.
    const auto hash = crypto.hashPassword (stringOf (password));
    // The insert itself decides whether the address is free; with a separate lookup beforehand,
    // two simultaneous registrations could both pass it.
    const auto created = db.createAccount (address, hash, options.autoConfirm, language, newsletter.is_boolean() && newsletter.get<bool>());

    // Auto-confirm only saves following the link: the mail is written all the same.
    if (created)
    {
        mailConfirmation ({ *created, address, {}, options.autoConfirm, language });
    }
    else if (auto existing = db.findAccount (address))
    {
        // An existing account keeps its password, and the reply is the same in each case. A
        // verified owner gets a notice with a reset link, an unverified one a fresh confirmation
        // link in the stored language.
        if (existing->verified)
            mail.send (existing->email, subject ("taken", language), issueLink (existing->id, resetKind, "/v1/auth/reset"));
        else
            mailConfirmation (*existing);
    }

    return Reply::ok (Json { { "status", "ok" } });
}

Reply Accounts::login (const Json& body)
{
    const auto& email = member (body, "email");
    const auto& password = member (body, "password");
    if (! email.is_string() || ! password.is_string())
        return Reply::error (400, "invalid_request");

    // Unusable addresses are still counted and answered like wrong passwords.
    auto address = normaliseEmail (stringOf (email));
    if (address.empty())
        address = stringOf (email).substr (0, 254);

    // Charged before the slow check: parallel attempts cannot all get in before a failure counts.
    const auto now = nowMs();
    if (! limiter.tryCharge (address, now))
    {
        auto reply = Reply::error (429, "rate_limited");
        reply.retryAfterSeconds = static_cast<int> (limiter.retryAfterSeconds (address, now));
        return reply;
    }

    const auto account = db.findAccount (address);
    // Verification runs even when no account was found, so `account` must still be tested below.
    // An over-long password skips the hashing and fails.
    const bool passwordOk = stringOf (password).size() <= maxPasswordBytes
                            && Crypto::verifyPassword (account ? account->passwordHash : dummyHash, stringOf (password));

    if (! account || ! passwordOk)
        return Reply::error (401, "bad_credentials"); // the charge stays as the failure

    // The right password clears the count before the verified check, so owners who have yet to
    // confirm do not lock themselves out by trying again. The 403 is reached only with the right
    // password.
    limiter.reset (address);

    if (! account->verified)
        return Reply::error (403, "email_not_verified");

    return issueTokens (account->id);
}

Reply Accounts::issueTokens (int64_t accountId)
{
    // One timestamp serves the purge and both lifetimes. The purge covers expired tokens of every
    // account and kind, so the table is tidied at each sign-in and refresh.
    const auto now = nowMs();
    db.purgeExpired (now);

    const auto access = Crypto::randomToken();
    const auto refreshToken = Crypto::randomToken();
    db.addToken (Crypto::tokenDigest (access), accessKind, accountId, now + options.accessTtl * 1000);
    db.addToken (Crypto::tokenDigest (refreshToken), refreshKind, accountId, now + options.refreshTtl * 1000);

    return Reply::ok (Json {
        { "access_token", access },
        { "refresh_token", refreshToken },
        { "token_type", "Bearer" },
        { "expires_in", static_cast<int64_t> (options.accessTtl) },
    });
}

Reply Accounts::refresh (const Json& body)
{
    const auto& token = member (body, "refresh_token");
    if (! token.is_string())
        return Reply::error (400, "invalid_request");

    // Taking the token deletes it: a second use of the same token finds nothing.
    const auto accountId = db.takeToken (Crypto::tokenDigest (stringOf (token)), refreshKind, nowMs());
    if (! accountId)
        return Reply::error (401, "unauthorized");

    // The account is read again because it may have changed since the token was issued. The token
    // is already spent here, so a refusal means signing in anew.
    const auto account = db.accountById (*accountId);
    if (! account || ! account->verified)
        return Reply::error (401, "unauthorized");

    return issueTokens (account->id);
}

Reply Accounts::forgotPassword (const Json& body)
{
    const auto& email = member (body, "email");
    const auto& lang = member (body, "lang");
    if (! email.is_string() || ! (lang.is_null() || lang.is_string()))
        return Reply::error (400, "invalid_request");

    const auto address = normaliseEmail (stringOf (email));
    if (address.empty())
        return Reply::error (400, "invalid_request");

    if (auto account = db.findAccount (address))
        mailReset (*account, lang.is_string() ? normaliseLang (lang) : account->lang);

    return Reply::ok (Json { { "status", "ok" } });
}

Reply Accounts::resetPassword (const Json& body)
{
    const auto& token = member (body, "token");
    const auto& password = member (body, "password");
    // The password is checked before the token is taken, so one that is too short leaves the link
    // usable for another try.
    if (! token.is_string() || ! password.is_string() || ! validPassword (stringOf (password)))
        return Reply::error (400, "invalid_request");

    const auto accountId = db.takeToken (Crypto::tokenDigest (stringOf (token)), resetKind, nowMs());
    if (! accountId)
        return Reply::error (400, "invalid_token");

    db.setPassword (*accountId, crypto.hashPassword (stringOf (password)));
    db.setVerified (*accountId); // the link reached the mailbox, which is what confirmation proves

    // A new password ends every session opened with the old one.
    db.deleteTokens (*accountId, refreshKind);
    db.deleteTokens (*accountId, accessKind);
    // Lifts a lockout built up under the old password; value_or covers an account that is gone by
    // now.
    limiter.reset (db.accountById (*accountId).value_or (Database::Account {}).email);

    return Reply::ok (Json { { "status", "ok" } });
}

bool Accounts::confirm (const std::string& token)
{
    const auto accountId = db.takeToken (Crypto::tokenDigest (token), confirmKind, nowMs());
    if (! accountId)
        return false;
    db.setVerified (*accountId);
    return true;
}

std::optional<int64_t> Accounts::accountForAccessToken (const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    // Unlike takeToken, checkToken leaves the token in place, so it serves repeated requests until
    // it expires or is deleted.
    return db.checkToken (Crypto::tokenDigest (token), accessKind, nowMs());
}

} // namespace vlm
