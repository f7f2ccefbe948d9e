#pragma once
// Random values and one-way forms of the secrets the service keeps: bearer tokens and
// one-time codes are stored only as hashes, passwords as salted PBKDF2.

#include <string>

namespace vantrel::devstack {

std::string randomHex(size_t bytes);
// A fresh bearer token: "vt_" and 43 URL-safe characters (32 random bytes).
std::string newAccessToken();
// Four decimal digits, uniform over 0000..9999.
std::string newFourDigitCode();

std::string sha256Hex(const std::string &data);
bool sameText(const std::string &a, const std::string &b);  // constant time for equal lengths

std::string hashPassword(const std::string &password);
bool passwordMatches(const std::string &password, const std::string &stored);

// A one-time code bound to its salt, for storage.
std::string codeHash(const std::string &salt, const std::string &code);

}  // namespace vantrel::devstack
