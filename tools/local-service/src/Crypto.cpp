/*
 * Wraps libsodium for two jobs: slow, salted hashes for passwords, and fast digests for tokens and
 * files. Initialisation has to succeed before the other calls are used. The limits held by an
 * object shape new password hashes; verification is static because the hash string carries its own
 * salt and limits.
 */
#include "Crypto.h"

#include <sodium.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace vlm
{

namespace
{
    std::string toHex (const unsigned char* bytes, size_t size)
    {
        // sodium_bin2hex also writes a terminating NUL, hence the extra byte that is cut off
        // again: 32 bytes need 65, and 64 remain.
        std::string out (size * 2 + 1, '\0');
        sodium_bin2hex (out.data(), out.size(), bytes, size);
        out.resize (size * 2);
        return out;
    }
} // namespace

bool Crypto::init()
{
    // sodium_init returns 1 when it has already run, so calling this again also succeeds.
    return sodium_init() >= 0;
}

std::string Crypto::randomToken()
{
    unsigned char bytes[32];
    randombytes_buf (bytes, sizeof (bytes));
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes the NUL, so the string is shortened to its text: 32 bytes give
    // 43 characters.
    std::string out (sodium_base64_ENCODED_LEN (sizeof (bytes), variant), '\0');
    sodium_bin2base64 (out.data(), out.size(), bytes, sizeof (bytes), variant);
    out.resize (std::char_traits<char>::length (out.c_str()));
    sodium_memzero (bytes, sizeof (bytes));
    return out;
}

std::string Crypto::tokenDigest (const std::string& token)
{
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash (digest, sizeof (digest), reinterpret_cast<const unsigned char*> (token.data()), token.size(), nullptr, 0);
    return toHex (digest, sizeof (digest));
}

Crypto::Crypto (uint64_t opsLimit, uint64_t memLimitBytes)
    : ops (opsLimit != 0 ? opsLimit : crypto_pwhash_OPSLIMIT_INTERACTIVE),
      mem (memLimitBytes != 0 ? static_cast<size_t> (memLimitBytes) : crypto_pwhash_MEMLIMIT_INTERACTIVE)
{
}

std::string Crypto::hashPassword (const std::string& password) const
{
    char out[crypto_pwhash_STRBYTES];
    // A failure here usually means the memory limit could not be allocated.
    if (crypto_pwhash_str (out, password.data(), password.size(), ops, mem) != 0)
        throw std::runtime_error ("password hashing failed");
    return out;
}

bool Crypto::verifyPassword (const std::string& hash, const std::string& password)
{
    return ! hash.empty()
           && crypto_pwhash_str_verify (hash.c_str(), password.data(), password.size()) == 0;
}

std::string Crypto::sha256 (const std::string& data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (data.data()), static_cast<unsigned long long> (data.size()));
    return toHex (digest, sizeof (digest));
}

std::string Crypto::sha256OfFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return {};

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init (&state);
    std::vector<char> buffer (size_t { 64 } * 1024);
    while (in)
    {
        in.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
        // The last, short read sets the stream's fail state but still delivers bytes, so the count
        // decides: a 100 KiB file arrives as 64 and then 36 KiB.
        const auto got = in.gcount();
        if (got > 0)
            crypto_hash_sha256_update (&state, reinterpret_cast<const unsigned char*> (buffer.data()), static_cast<unsigned long long> (got));
    }
    // Reaching the end is normal; bad() singles out a real read error, where a digest would cover
    // part of the file.
    if (in.bad())
        return {};

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final (&state, digest);
    return toHex (digest, sizeof (digest));
}

} // namespace vlm
