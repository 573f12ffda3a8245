#include "passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace labdb::passwords {

namespace {

void ensure_sodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("the password library could not be initialised");
}

constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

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
    if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace labdb::passwords
