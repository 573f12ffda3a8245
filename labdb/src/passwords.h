#pragma once
// Password hashes of the employees: argon2id strings (libsodium crypto_pwhash_str), which carry
// their own salt and cost, so the cost can change without invalidating stored hashes.

#include <string>

namespace labdb::passwords {

// Hash with the cost the laboratory database uses for new passwords: 2 passes over 19 MiB, the
// common recommendation for argon2id on interactive logins. Throws on failure (out of memory).
std::string hash(const std::string& password);
bool verify(const std::string& stored_hash, const std::string& password);

}  // namespace labdb::passwords
