/*
 * SHA-256 hashing through OpenSSL EVP, Argon2id key derivation through libsodium, and HMAC-SHA-256
 * for the login handshake. derive_login_key turns salt, parameters and password into a key. The
 * client signs the nonces and user name with it (login_answer), the device signs the nonces in the
 * other order (device_proof), and digests_equal compares results in constant time. Derivations
 * share one process-wide slot counter that limits how many run at once. random_bytes and random_id
 * draw from the OpenSSL generator.
 */
#include "vla/wire/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace vla::wire {

struct Sha256::Ctx {
  EVP_MD_CTX* md = nullptr;
};

// Throws if the EVP context cannot be created or initialised, so a constructed object always holds
// a ready context.
Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  ctx_->md = EVP_MD_CTX_new();
  if (ctx_->md == nullptr || EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 unavailable");
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(ctx_->md);
}

void Sha256::update(ByteView data) {
  update(data.data(), data.size());
}

void Sha256::update(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(ctx_->md, data, size);
}

// Re-initialises the context after finishing, so the same object can hash the next message from
// scratch.
Digest Sha256::finish() {
  Digest d{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_->md, d.data(), &len);
  EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr);
  return d;
}

Digest sha256(ByteView data) {
  Sha256 h;
  h.update(data);
  return h.finish();
}

// Both passes and memory must lie inclusively between the kLoginKdf floor and the
// kLoginKdfCeiling, which limits the work a peer's parameters can cause.
bool login_kdf_acceptable(const KdfParams& p) {
  return p.passes >= kLoginKdf.passes && p.memory_mib >= kLoginKdf.memory_mib &&
         p.passes <= kLoginKdfCeiling.passes && p.memory_mib <= kLoginKdfCeiling.memory_mib;
}

namespace {

// Each derivation holds its memory for its whole run: a batch that logs in to thousands of devices
// at once must not ask for thousands of times that.
class DerivationSlots {
 public:
  // Slot count is the hardware thread count clamped to 2..8; hardware_concurrency returns 0 when
  // unknown, which gives 2 slots.
  DerivationSlots() : free_(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u))) {}
  void acquire() {
    std::unique_lock lock(mutex_);
    // Blocks until a slot is free; the predicate guards against spurious wakeups.
    released_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    // Notifies after unlocking, so the woken waiter does not immediately block on the mutex.
    released_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int free_;
};

DerivationSlots& derivation_slots() {
  static DerivationSlots slots;
  return slots;
}

bool sodium_ready() {
  // Function-local static: sodium_init runs once, thread-safely, and a failure is remembered for
  // every later call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

// Returns nullopt when the parameters are out of range, libsodium failed to initialise, or
// crypto_pwhash fails. The memory shift converts MiB to bytes, e.g. 64 << 20 = 67108864.
std::optional<Digest> derive_login_key(const Salt& salt, const KdfParams& params, std::string_view password) {
  static_assert(crypto_pwhash_SALTBYTES == std::tuple_size_v<Salt>);
  if (!login_kdf_acceptable(params) || !sodium_ready()) return std::nullopt;
  Digest key{};
  auto& slots = derivation_slots();
  // The slot is held only around crypto_pwhash; the result is checked after release, so release
  // runs on both outcomes.
  slots.acquire();
  const int rc =
      crypto_pwhash(key.data(), key.size(), password.data(), password.size(), salt.data(), params.passes,
                    static_cast<std::size_t>(params.memory_mib) << 20, crypto_pwhash_ALG_ARGON2ID13);
  slots.release();
  if (rc != 0) return std::nullopt;
  return key;
}

namespace {

// MACs the plain concatenation a || b || c, with no length prefixes between the parts.
Digest hmac(const Digest& key, ByteView a, ByteView b, ByteView c) {
  Bytes message;
  message.reserve(a.size() + b.size() + c.size());
  message.insert(message.end(), a.begin(), a.end());
  message.insert(message.end(), b.begin(), b.end());
  message.insert(message.end(), c.begin(), c.end());
  Digest out{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(),
       &len);
  return out;
}

}  // namespace

Digest login_answer(const Digest& key, const DeviceNonce& device_nonce, std::string_view user,
                    const ClientNonce& client_nonce) {
  // Message is device nonce, then user name bytes, then client nonce.
  return hmac(key, device_nonce, ByteView(reinterpret_cast<const std::uint8_t*>(user.data()), user.size()),
              client_nonce);
}

Digest device_proof(const Digest& key, const ClientNonce& client_nonce, const DeviceNonce& device_nonce) {
  // Client nonce comes first and no user name is included, so the proof's message never has the
  // same layout as the answer's.
  return hmac(key, client_nonce, device_nonce, {});
}

bool digests_equal(const Digest& a, const Digest& b) {
  // Constant-time comparison, so the time taken does not depend on where the digests first differ.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool random_bytes(std::span<std::uint8_t> out) {
  // Empty output succeeds without calling RAND_bytes.
  if (out.empty()) return true;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// Never returns zero. Up to four draws are tried; if the generator fails or every draw is zero,
// the low 32 bits of the steady clock are used with bit 0 forced on.
std::uint32_t random_id() {
  std::uint32_t id = 0;
  for (int attempt = 0; attempt < 4 && id == 0; ++attempt) {
    std::array<std::uint8_t, 4> b{};
    if (!random_bytes(b)) break;
    id = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  if (id == 0) {
    auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    id = static_cast<std::uint32_t>(t) | 1u;
  }
  return id;
}

}  // namespace vla::wire
