#pragma once

#include "Crypto.h"
#include "Database.h"
#include "LoginLimiter.h"
#include "MailSink.h"
#include "Options.h"
#include "Reply.h"

#include <optional>
#include <string>

namespace vlm
{

/** Registration, confirmation, sign-in, token rotation and password reset.
    Answers never reveal whether an address has an account, except to the password holder. */
class Accounts
{
public:
    Accounts (const Options& options, Database& db, MailSink& mail, std::string baseUrl);

    void ensureDemoAccount();

    Reply registerAccount (const Json& body);
    Reply login (const Json& body);
    Reply refresh (const Json& body);
    Reply forgotPassword (const Json& body);
    Reply resetPassword (const Json& body);

    /** Confirms the address behind a link token; false for an unknown, used or expired one. */
    bool confirm (const std::string& token);

    /** The account behind a live access token. */
    std::optional<int64_t> accountForAccessToken (const std::string& token);

    /** Trims and lower-cases; plausible addresses only (otherwise empty). */
    static std::string normaliseEmail (const std::string& raw);

private:
    Reply issueTokens (int64_t accountId);
    std::string issueLink (int64_t accountId, const std::string& kind, const std::string& path);
    void mailConfirmation (const Database::Account& account);
    void mailReset (const Database::Account& account, const std::string& lang);

    static bool validPassword (const std::string& password);
    static std::string normaliseLang (const Json& lang);
    static int64_t nowMs();

    const Options& options;
    Database& db;
    MailSink& mail;
    const std::string baseUrl;
    Crypto crypto;
    LoginLimiter limiter;
    std::string dummyHash; // verified against for unknown addresses, so timing is alike
};

} // namespace vlm
