#pragma once
// Device secrets never reach the database in the clear: each name stores a random salt and
// SHA-256(salt || secret), so a leaked database does not let anyone upload as that device.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace skyserver {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);
/// Salted hash of a device secret, as stored next to the name it owns.
Sha256Digest HashDeviceSecret(std::string_view salt, std::string_view secret);
/// The key a device's runs are stored under: unsalted, so it can be looked up, which is safe
/// for the random secrets devices make (and no weaker than the salted hashes beside the names).
std::string RunDeviceKey(std::string_view secret);
/// Cryptographically random bytes (OpenSSL's generator); throws when it is not seeded.
std::string RandomBytes(std::size_t count);
std::string ToHex(std::string_view bytes);
/// Compares in time that does not depend on where the digests differ.
bool DigestsEqual(std::string_view a, std::string_view b);

}  // namespace skyserver
