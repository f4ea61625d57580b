// Login answer, device proof, SHA-256 and random bytes (OpenSSL libcrypto).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "vla/wire/bytes.h"

namespace vla::wire {

using Digest = std::array<std::uint8_t, 32>;
using ClientNonce = std::array<std::uint8_t, 16>;
using DeviceNonce = std::array<std::uint8_t, 32>;
using Salt = std::array<std::uint8_t, 16>;

// key = SHA-256(salt || password). The device keeps the key, never the password.
Digest derive_login_key(const Salt& salt, std::string_view password);
// HMAC-SHA256(key, device_nonce || user || client_nonce): what the client sends as its answer.
Digest login_answer(const Digest& key, const DeviceNonce& device_nonce, std::string_view user,
                    const ClientNonce& client_nonce);
// HMAC-SHA256(key, client_nonce || device_nonce): what the device returns after a good answer.
Digest device_proof(const Digest& key, const ClientNonce& client_nonce, const DeviceNonce& device_nonce);
// Constant-time comparison.
bool digests_equal(const Digest& a, const Digest& b);

// Cryptographically random bytes; false if the generator failed.
bool random_bytes(std::span<std::uint8_t> out);
// A random non-zero 32-bit value (search and request ids); falls back to a time-based value if the
// generator fails.
std::uint32_t random_id();

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(ByteView data);
  void update(const void* data, std::size_t size);
  // Ends this hash; the object starts afresh afterwards.
  Digest finish();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

Digest sha256(ByteView data);

}  // namespace vla::wire
