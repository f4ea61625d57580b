// The libraries' login against a device whose every byte is the fuzzer's: Challenge and LoginResult
// frames of any shape, cut anywhere. The login must end (it never waits past the end of the stream)
// and succeed only where the device proved the key, which a stream cannot do without the nonce.
#include <optional>

#include "fuzz_support.h"
#include "session_pair.h"
#include "vla/wire/crypto.h"

using namespace vla;

namespace {

// The real key derivation costs its 19 MiB and some milliseconds on purpose; the parsing around it
// is what is fuzzed here, so a cheap stand-in takes its place (the range check still comes first).
std::optional<wire::Digest> CheapKey(const wire::Salt& salt, const wire::KdfParams&,
                                     std::string_view password) {
  wire::Sha256 h;
  h.update(salt.data(), salt.size());
  h.update(password.data(), password.size());
  return h.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto service = static_cast<wire::Service>(1 + data[0] % 4);
  fuzz::DeviceStream device(data + 1, size - 1);
  if (device.session() == nullptr) return 0;
  const netio::LoginOutcome outcome = device.session()->login(service, "admin", "secret", &CheapKey);
  // Without the client's fresh nonce no stream proves the key: only the camera upgrade service,
  // which has no login, may be open.
  if (outcome.status == netio::LoginStatus::Ok) VLA_FUZZ_REQUIRE(service == wire::Service::CameraUpgrade);
  VLA_FUZZ_REQUIRE(outcome.info.size() <= wire::kMaxServiceInfo);
  return 0;
}
