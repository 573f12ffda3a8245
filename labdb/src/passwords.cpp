/*
 * Wraps libsodium's argon2id for employee credentials: self-describing hash strings to store and
 * verify, and a repeatable per-laboratory lookup key derived from a hex salt. Each entry point
 * calls ensure_sodium first, and both hashing paths use the same cost limits.
 */
#include "passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace labdb::passwords {

namespace {

void ensure_sodium() {
    // The static caches a single sodium_init result for all callers, so a failed initialisation
    // makes every later call throw as well.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("the password library could not be initialised");
}

constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

std::string to_hex(const unsigned char* bytes, size_t n) {
    // sodium_bin2hex writes n bytes as 2n hex digits plus a terminating NUL, which pop_back then
    // removes.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

}  // namespace

std::string hash(const std::string& password) {
    ensure_sodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
        throw std::runtime_error("the password could not be hashed (out of memory)");
    return out;
}

bool verify(const std::string& stored_hash, const std::string& password) {
    ensure_sodium();
    // A valid stored string, terminator included, fits in crypto_pwhash_STRBYTES, so empty or
    // longer text is rejected before libsodium reads it.
    if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::string new_salt() {
    ensure_sodium();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    return to_hex(salt, sizeof salt);
}

std::string lookup_key(const std::string& salt_hex, const std::string& password) {
    ensure_sodium();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    size_t len = 0;
    // Only hex that fills the salt exactly is accepted: shorter text leaves len below the salt
    // size, and longer text does not fit the buffer, so the call fails.
    if (sodium_hex2bin(salt, sizeof salt, salt_hex.data(), salt_hex.size(), nullptr, &len,
                       nullptr) != 0 ||
        len != sizeof salt)
        throw std::runtime_error("the laboratory's password salt is damaged");
    unsigned char key[32];
    if (crypto_pwhash(key, sizeof key, password.data(), password.size(), salt, kOpsLimit,
                      kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("the password could not be hashed (out of memory)");
    return to_hex(key, sizeof key);
}

}  // namespace labdb::passwords
