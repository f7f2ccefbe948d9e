/*
 * Produces random identifiers, bearer tokens and one-time codes from OpenSSL's random source,
 * along with the one-way forms stored for them. A password becomes one self-describing text:
 * scheme, iteration count, salt and PBKDF2-SHA256 hash joined by '$'. passwordMatches splits that
 * text, recomputes the hash with the stored count and salt, and compares in constant time. A
 * failure of the random source or of a digest throws std::runtime_error instead of returning a
 * value.
 */
#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace vantrel::devstack {
namespace {

// Used only for new hashes; verification reads the count stored in each hash.
constexpr int kPasswordIterations = 60000;

std::vector<unsigned char> randomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    // Throws rather than handing out bytes the random source did not produce.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("random source failed");
    return bytes;
}

std::string hexOf(const unsigned char *data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // Lowercase, high nibble first, two characters per byte.
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

std::string pbkdf2Hex(const std::string &password, const std::string &salt, int iterations) {
    // 32 bytes of SHA-256 output, which become 64 hex characters.
    unsigned char out[32];
    // The salt is used as its hex text, not as the bytes it spells.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("password hashing failed");
    return hexOf(out, sizeof out);
}

}  // namespace

std::string randomHex(size_t bytes) {
    const auto data = randomBytes(bytes);
    return hexOf(data.data(), data.size());
}

std::string newAccessToken() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto data = randomBytes(32);
    std::string token = "vt_";
    // 6 bits per character over the 256 random bits.
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char byte : data) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            token += alphabet[(buffer >> bits) & 63];
        }
    }
    // 256 bits give 42 full characters with 4 bits left over; those are shifted up with two zero
    // bits to form the 43rd.
    if (bits > 0) token += alphabet[(buffer << (6 - bits)) & 63];
    return token;
}

std::string newFourDigitCode() {
    // Rejection sampling keeps every code equally likely.
    for (;;) {
        const auto data = randomBytes(2);
        const unsigned value = (static_cast<unsigned>(data[0]) << 8) | data[1];
        // 60000 is the largest multiple of 10000 below 65536, so each code has exactly six
        // accepted values, and about 8% of draws are retried. Example: 12345 gives 2345.
        if (value >= 60000) continue;
        const unsigned code = value % 10000;
        char text[5];
        text[0] = static_cast<char>('0' + code / 1000);
        text[1] = static_cast<char>('0' + code / 100 % 10);
        text[2] = static_cast<char>('0' + code / 10 % 10);
        text[3] = static_cast<char>('0' + code % 10);
        text[4] = 0;
        return text;
    }
}

std::string sha256Hex(const std::string &data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, EVP_sha256(), nullptr) != 1) throw std::runtime_error("sha256 failed");
    return hexOf(out, size);
}

bool sameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(const std::string &password) {
    // 16 random bytes, stored as 32 hex characters.
    const std::string salt = randomHex(16);
    // The result has the form pbkdf2-sha256$60000$<salt>$<64 hex>.
    return "pbkdf2-sha256$" + std::to_string(kPasswordIterations) + "$" + salt + "$" + pbkdf2Hex(password, salt, kPasswordIterations);
}

bool passwordMatches(const std::string &password, const std::string &stored) {
    const auto first = stored.find('$');
    const auto second = stored.find('$', first + 1);
    const auto third = stored.find('$', second + 1);
    // A missing separator marks a malformed value, which counts as no match instead of throwing.
    if (first == std::string::npos || second == std::string::npos || third == std::string::npos) return false;
    if (stored.substr(0, first) != "pbkdf2-sha256") return false;
    int iterations = 0;
    try {
        // A non-numeric count makes stoi throw, which is treated as no match.
        iterations = std::stoi(stored.substr(first + 1, second - first - 1));
    } catch (...) {
        return false;
    }
    if (iterations <= 0) return false;
    const std::string salt = stored.substr(second + 1, third - second - 1);
    return sameText(pbkdf2Hex(password, salt, iterations), stored.substr(third + 1));
}

std::string codeHash(const std::string &salt, const std::string &code) {
    // The colon keeps salt and code apart in the hashed text.
    return sha256Hex(salt + ":" + code);
}

}  // namespace vantrel::devstack
