/*
 * Stores accounts and tokens in one SQLite connection shared by all callers. Each public query
 * takes the lock, prepares a Statement, binds values and steps it, so queries run one at a time. A
 * missing row or a refused insert comes back as an empty optional, while other SQLite errors are
 * thrown. Tokens are kept by digest and kind with an expiry in milliseconds, and can be checked
 * repeatedly or taken once.
 */
#include "Database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vlm
{

/** A prepared statement that finalises itself. */
class Database::Statement
{
public:
    // When preparing fails, the destructor does not run, but SQLite has then left stmt null, so
    // there is nothing to finalise.
    Statement (sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2 (db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error (std::string ("sqlite prepare: ") + sqlite3_errmsg (db));
    }

    ~Statement() { sqlite3_finalize (stmt); }

    // Parameters count from 1, whereas the result columns read below count from 0.
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries may be bound.
    Statement& bind (int index, const std::string& text)
    {
        sqlite3_bind_text (stmt, index, text.data(), static_cast<int> (text.size()), SQLITE_TRANSIENT);
        return *this;
    }

    Statement& bind (int index, int64_t value)
    {
        sqlite3_bind_int64 (stmt, index, value);
        return *this;
    }

    /** True while a row is available. */
    bool step()
    {
        const int rc = sqlite3_step (stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw std::runtime_error (std::string ("sqlite step: ") + sqlite3_errmsg (sqlite3_db_handle (stmt)));
    }

    /** Runs a statement that may fail on a constraint; false in that case. */
    bool run()
    {
        const int rc = sqlite3_step (stmt);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        // The low byte is the primary code: a unique violation may arrive as the extended code
        // 2067 (0x813), whose low byte is 19, SQLITE_CONSTRAINT.
        if ((rc & 0xff) == SQLITE_CONSTRAINT)
            return false;
        throw std::runtime_error (std::string ("sqlite step: ") + sqlite3_errmsg (sqlite3_db_handle (stmt)));
    }

    int64_t integer (int column) { return sqlite3_column_int64 (stmt, column); }

    std::string text (int column)
    {
        // SQLite owns this buffer and frees it when the statement moves on or is finalised, so the
        // text is copied. NULL becomes an empty string.
        auto* p = sqlite3_column_text (stmt, column);
        return p != nullptr ? std::string (reinterpret_cast<const char*> (p)) : std::string();
    }

private:
    sqlite3_stmt* stmt = nullptr;
};

Database::Database (const std::string& path)
{
    // NOMUTEX turns off SQLite's own locking of the connection, so `lock` must be held around
    // every use once threads share this object.
    if (sqlite3_open_v2 (path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    {
        const std::string message = db != nullptr ? sqlite3_errmsg (db) : "out of memory";
        // A failed open usually still yields a handle, which must be closed after its message has
        // been copied; closing null does nothing.
        sqlite3_close (db);
        throw std::runtime_error ("cannot open database " + path + ": " + message);
    }

    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout (db, 2000);
    exec ("PRAGMA journal_mode=WAL");
    // The UNIQUE on email is what createAccount relies on to refuse a taken address. created_at is
    // in seconds, unlike expires_at in the tokens table.
    exec ("CREATE TABLE IF NOT EXISTS accounts ("
          " id INTEGER PRIMARY KEY,"
          " email TEXT NOT NULL UNIQUE,"
          " password_hash TEXT NOT NULL,"
          " verified INTEGER NOT NULL DEFAULT 0,"
          " lang TEXT NOT NULL DEFAULT '',"
          " newsletter INTEGER NOT NULL DEFAULT 0,"
          " created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
    exec ("CREATE TABLE IF NOT EXISTS tokens ("
          " digest TEXT PRIMARY KEY,"
          " kind TEXT NOT NULL,"
          " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
          " expires_at INTEGER NOT NULL)");
    exec ("CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens(account_id, kind)");
}

Database::~Database()
{
    sqlite3_close (db);
}

void Database::exec (const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec (db, sql, nullptr, nullptr, &message) != SQLITE_OK)
    {
        const std::string text = message != nullptr ? message : "unknown error";
        // The message is allocated by SQLite, so it is copied and freed before the throw.
        sqlite3_free (message);
        throw std::runtime_error ("sqlite: " + text);
    }
}

std::optional<int64_t> Database::createAccount (const std::string& email, const std::string& passwordHash, bool verified, const std::string& lang, bool newsletter)
{
    std::lock_guard<std::mutex> guard (lock);
    // Declared after the guard, the statement is destroyed first, so it is finalised while the
    // lock is still held. The other queries follow the same order.
    Statement s (db, "INSERT INTO accounts (email, password_hash, verified, lang, newsletter) VALUES (?,?,?,?,?)");
    s.bind (1, email).bind (2, passwordHash).bind (3, int64_t (verified ? 1 : 0)).bind (4, lang).bind (5, int64_t (newsletter ? 1 : 0));
    if (! s.run())
        return std::nullopt;
    // Read under the same lock as the insert; otherwise another thread's insert could replace the
    // id.
    return sqlite3_last_insert_rowid (db);
}

// The column order matches the indexes 0 to 4 used by both lookups below; change them together.
static const char* accountColumns = "SELECT id, email, password_hash, verified, lang FROM accounts ";

std::optional<Database::Account> Database::findAccount (const std::string& email)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, (std::string (accountColumns) + "WHERE email = ?").c_str());
    s.bind (1, email);
    if (! s.step())
        return std::nullopt;
    return Account { s.integer (0), s.text (1), s.text (2), s.integer (3) != 0, s.text (4) };
}

std::optional<Database::Account> Database::accountById (int64_t id)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, (std::string (accountColumns) + "WHERE id = ?").c_str());
    s.bind (1, id);
    if (! s.step())
        return std::nullopt;
    return Account { s.integer (0), s.text (1), s.text (2), s.integer (3) != 0, s.text (4) };
}

void Database::setVerified (int64_t id)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, "UPDATE accounts SET verified = 1 WHERE id = ?");
    // An unknown id updates no row and is not reported as an error.
    s.bind (1, id).run();
}

void Database::setPassword (int64_t id, const std::string& passwordHash)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, "UPDATE accounts SET password_hash = ? WHERE id = ?");
    s.bind (1, passwordHash).bind (2, id).run();
}

void Database::addToken (const std::string& digest, const std::string& kind, int64_t accountId, int64_t expiresAtMs)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, "INSERT INTO tokens (digest, kind, account_id, expires_at) VALUES (?,?,?,?)");
    s.bind (1, digest).bind (2, kind).bind (3, accountId).bind (4, expiresAtMs);
    if (! s.run())
        throw std::runtime_error ("token collision");
}

std::optional<int64_t> Database::checkToken (const std::string& digest, const std::string& kind, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    // A token is live strictly before its expiry: at expires_at == nowMs it is refused, in line
    // with takeToken and purgeExpired.
    Statement s (db, "SELECT account_id FROM tokens WHERE digest = ? AND kind = ? AND expires_at > ?");
    s.bind (1, digest).bind (2, kind).bind (3, nowMs);
    if (! s.step())
        return std::nullopt;
    return s.integer (0);
}

std::optional<int64_t> Database::takeToken (const std::string& digest, const std::string& kind, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    // Deleting and reading in one statement means two simultaneous uses of a token cannot both
    // succeed. A token of another kind does not match and stays.
    Statement s (db, "DELETE FROM tokens WHERE digest = ? AND kind = ? RETURNING account_id, expires_at");
    s.bind (1, digest).bind (2, kind);
    if (! s.step())
        return std::nullopt;
    const int64_t account = s.integer (0);
    const int64_t expiresAt = s.integer (1);
    // Steps the statement to its end so that the deletion is completed and committed before the
    // result is used.
    while (s.step())
    {
    }
    // The expiry is tested after the deletion, so an expired token is removed as well as refused.
    if (expiresAt <= nowMs)
        return std::nullopt;
    return account;
}

void Database::deleteTokens (int64_t accountId, const std::string& kind)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, "DELETE FROM tokens WHERE account_id = ? AND kind = ?");
    s.bind (1, accountId).bind (2, kind).run();
}

void Database::purgeExpired (int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    Statement s (db, "DELETE FROM tokens WHERE expires_at <= ?");
    s.bind (1, nowMs).run();
}

} // namespace vlm
