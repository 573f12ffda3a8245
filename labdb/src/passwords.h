#pragma once
// Password hashes of the employees: argon2id strings (libsodium crypto_pwhash_str), which carry
// their own salt and cost, so the cost can change without invalidating stored hashes.

#include <string>

namespace labdb::passwords {

// Hash with the cost the laboratory database uses for new passwords: 2 passes over 19 MiB, the
// common recommendation for argon2id on interactive logins. Throws on failure (out of memory).
std::string hash(const std::string& password);
bool verify(const std::string& stored_hash, const std::string& password);

// The login finds its technician by the password alone. Each laboratory has one random salt
// (hex); an employee's lookup key is the argon2id hash of the password under that salt, at the
// same cost as the stored hash, so one computation finds the only candidate whatever the staff
// size. The key is hex text; the candidate's own hash is still verified.
std::string new_salt();
std::string lookup_key(const std::string& salt_hex, const std::string& password);

}  // namespace labdb::passwords
