#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace vlm
{

/** Accounts and tokens in one SQLite file. Tokens are stored only as digests.
    One connection, serialised by a mutex: the load of a local stand-in is tiny. */
class Database
{
public:
    struct Account
    {
        int64_t id = 0;
        std::string email;
        std::string passwordHash;
        bool verified = false;
        std::string lang;
    };

    explicit Database (const std::string& path);
    ~Database();

    Database (const Database&) = delete;
    Database& operator= (const Database&) = delete;

    /** Creates an account; empty when the address is already taken. */
    std::optional<int64_t> createAccount (const std::string& email, const std::string& passwordHash, bool verified, const std::string& lang, bool newsletter);
    std::optional<Account> findAccount (const std::string& email);
    std::optional<Account> accountById (int64_t id);
    void setVerified (int64_t id);
    void setPassword (int64_t id, const std::string& passwordHash);

    void addToken (const std::string& digest, const std::string& kind, int64_t accountId, int64_t expiresAtMs);

    /** The account of a live token, which stays usable (access tokens). */
    std::optional<int64_t> checkToken (const std::string& digest, const std::string& kind, int64_t nowMs);

    /** The account of a live token, which is deleted in the same step (single-use tokens),
        so two concurrent uses of one refresh token cannot both succeed. */
    std::optional<int64_t> takeToken (const std::string& digest, const std::string& kind, int64_t nowMs);

    void deleteTokens (int64_t accountId, const std::string& kind);
    void purgeExpired (int64_t nowMs);

private:
    class Statement;
    void exec (const char* sql);

    std::mutex lock;
    sqlite3* db = nullptr;
};

} // namespace vlm
