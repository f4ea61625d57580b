// Login answer, device proof, SHA-256 and random bytes (OpenSSL libcrypto).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "vla/wire/bytes.h"

namespace vla::wire {

using Digest = std::array<std::uint8_t, 32>;
using ClientNonce = std::array<std::uint8_t, 16>;
using DeviceNonce = std::array<std::uint8_t, 32>;
using Salt = std::array<std::uint8_t, 16>;

// The password hash of a device account: Argon2id (version 1.3, one lane) with `passes` passes
// over `memory_mib` MiB. The device stores these parameters with the account's salt and its key.
struct KdfParams {
  std::uint16_t passes = 0;
  std::uint16_t memory_mib = 0;
  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

// What every device account is given, and the least a client answers to: whoever records or
// provokes a login pays at least this much per password guess.
inline constexpr KdfParams kLoginKdf{2, 19};
// The most a client spends on one login, so that an impostor cannot make it stall or run out of
// memory by asking for more.
inline constexpr KdfParams kLoginKdfCeiling{6, 128};

// True when a client may derive a key with these parameters: no weaker than kLoginKdf, no costlier
// than kLoginKdfCeiling.
bool login_kdf_acceptable(const KdfParams& params);

// key = Argon2id(password, salt, params), 32 bytes. The device keeps the key, never the password.
// Nothing when the parameters are outside the acceptable range or the memory cannot be had. At most
// a few derivations run at once in a process (each holds its memory), the others wait their turn.
std::optional<Digest> derive_login_key(const Salt& salt, const KdfParams& params, std::string_view password);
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
