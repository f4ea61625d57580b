#include "vla/wire/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

namespace vla::wire {

struct Sha256::Ctx {
  EVP_MD_CTX* md = nullptr;
};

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

Digest derive_login_key(const Salt& salt, std::string_view password) {
  Sha256 h;
  h.update(salt.data(), salt.size());
  h.update(password.data(), password.size());
  return h.finish();
}

namespace {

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
  return hmac(key, device_nonce, ByteView(reinterpret_cast<const std::uint8_t*>(user.data()), user.size()),
              client_nonce);
}

Digest device_proof(const Digest& key, const ClientNonce& client_nonce, const DeviceNonce& device_nonce) {
  return hmac(key, client_nonce, device_nonce, {});
}

bool digests_equal(const Digest& a, const Digest& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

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
