/*
 * Computes SHA-256 digests through OpenSSL and supplies random bytes, hex text and digest
 * comparison. Sha256 and RunDeviceKey both go through HashDeviceSecret, and a failing library call
 * throws instead of returning a partial result.
 */
#include "server/SecretHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace skyserver {

Sha256Digest Sha256(std::string_view data) { return HashDeviceSecret({}, data); }

std::string RunDeviceKey(std::string_view secret) {
  // Its own prefix, so the key is never the digest the rate limiter keeps in memory.
  const Sha256Digest digest = HashDeviceSecret("skyhop-run\n", secret);
  // These are 32 raw bytes, which may include zeros, not text.
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Salt and secret are hashed as one run of bytes: "ab" + "c" equals "a" + "bc". A salt therefore
// needs a fixed length or an ending of its own.
Sha256Digest HashDeviceSecret(std::string_view salt, std::string_view secret) {
  Sha256Digest digest{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), salt.data(), salt.size()) != 1 ||
      EVP_DigestUpdate(context.get(), secret.data(), secret.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // The count must fit an int.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random generator is not available");
  }
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Unsigned, because a negative char would index before kDigits.
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

bool DigestsEqual(std::string_view a, std::string_view b) {
  // Sizes come first, since CRYPTO_memcmp reads a.size() bytes from both; its time does not depend
  // on where they differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace skyserver
