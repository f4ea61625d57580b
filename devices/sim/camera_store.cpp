/*
 * Serves the configuration blocks of simulated camera-library devices. A get builds a fixed-layout
 * block from the Device's live state and returns its raw bytes; a set copies the bytes into a
 * block, checks it and writes the result into the Device. Blocks cross the wire by memcpy, so size
 * checks compare against sizeof the block. answer_camera_block dispatches on op and command and
 * returns false for keys it does not own. Accounts change one at a time through change_user, which
 * refuses to remove the last administrator.
 */
#include "camera_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vla::sim {
namespace {

using wire::KnOp;

// Last error of a refused change (the block was well formed; the device will not do it).
constexpr std::uint32_t kRefused = KNCFG_ERR_REFUSED;

template <typename Block>
wire::Bytes bytes_of(const Block& b) {
  wire::Bytes out(sizeof b);
  std::memcpy(out.data(), &b, sizeof b);
  return out;
}

// Only an exact-size payload is taken; shorter or longer data is refused, not truncated or padded.
template <typename Block>
bool block_of(const wire::Bytes& data, Block& b) {
  if (data.size() != sizeof b) return false;
  std::memcpy(&b, data.data(), sizeof b);
  return true;
}

// Zero-fills and copies at most N - 1 bytes, so the field always ends in a NUL, e.g. 20 characters
// into a 16-byte field keep 15.
template <std::size_t N>
void put(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <std::size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(field, KnCfgFieldLength(field, N));
}

// Reported for a channel never set: channel 0 gets 1920x1080, 25 fps, 4096 kbps, every other
// channel 1280x720, 15 fps, 1024 kbps.
KnVideoEncoding default_video(std::int32_t channel) {
  KnVideoEncoding v{};
  v.codec = KNCFG_CODEC_H264;
  v.width = channel == 0 ? 1920 : 1280;
  v.height = channel == 0 ? 1080 : 720;
  v.frame_rate = channel == 0 ? 25 : 15;
  v.bit_rate_kbps = channel == 0 ? 4096 : 1024;
  v.rate_control = KNCFG_RATE_VBR;
  return v;
}

std::int64_t host_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

KnNetworkConfig network_of(const Device& d) {
  KnNetworkConfig c{};
  put(c.ip, wire::format_ipv4(d.address));
  put(c.netmask, d.netmask);
  put(c.gateway, d.gateway);
  put(c.dns1, d.dns1);
  put(c.dns2, d.dns2);
  put(c.mac, d.mac);
  c.data_port = d.data_port;
  c.web_port = d.web_port;
  c.dhcp = d.dhcp ? 1 : 0;
  c.dns_enable = d.dns_enable ? 1 : 0;
  return c;
}

KnTimeConfig time_of(const Device& d) {
  KnTimeConfig t{};
  // Only the offset from the host is stored, so the device clock keeps running between a set and a
  // get.
  t.utc_seconds = host_seconds() + d.camera.clock_offset_s;
  t.utc_offset_minutes = d.camera.utc_offset_minutes;
  t.ntp_enable = d.camera.ntp ? 1 : 0;
  put(t.ntp_server, d.camera.ntp_server);
  return t;
}

KnRuntimeState runtime_of(const Device& d) {
  KnRuntimeState r{};
  // Counts from the later of the start and the end of the last reboot, and stays 0 while
  // rebooting.
  const auto now = Clock::now();
  const auto since = std::max(d.started, d.rebooting_until);
  r.uptime_seconds =
      now > since
          ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count())
          : 0;
  // Fixed per device, e.g. index 20 gives cpu 11 and memory 51.
  r.cpu_percent = 8u + static_cast<std::uint32_t>(d.index % 17);
  r.memory_percent = 31u + static_cast<std::uint32_t>(d.index % 23);
  r.sessions = static_cast<std::uint32_t>(std::max(d.sessions, 0));
  return r;
}

KnDeviceInformation information_of(const Device& d) {
  KnDeviceInformation i{};
  put(i.model, d.spec.dev_type);
  put(i.serial_number, "KSN" + std::to_string(100000 + d.index));
  put(i.firmware_version, d.version);
  put(i.hardware_version, "HW1.0");
  put(i.mac, d.mac);
  put(i.device_name, d.spec.name.empty() ? d.spec.dev_type : d.spec.name);
  i.channel_count = d.spec.channels;
  i.alarm_in_count = 2;
  i.alarm_out_count = 1;
  return i;
}

std::uint32_t set_time(Device& d, const KnTimeConfig& t) {
  if (KnTimeConfigCheck(&t) != KNCFG_OK) return wire::kKnErrBadRequest;
  // Without NTP, a block 100 s ahead of the host stores an offset of 100, which time_of adds back.
  d.camera.ntp = t.ntp_enable == 1;
  d.camera.ntp_server = text_of(t.ntp_server);
  d.camera.utc_offset_minutes = t.utc_offset_minutes;
  // With NTP the clock follows the time server, which here is the host's clock.
  d.camera.clock_offset_s = d.camera.ntp ? 0 : t.utc_seconds - host_seconds();
  return 0;
}

// The channel selects the action: add, set password, or remove by default. Gives 0 when done,
// kKnErrBadRequest for a block failing its checks, kRefused for a well-formed change the device
// will not make.
std::uint32_t change_user(Device& d, std::int32_t channel, const KnUserChange& u) {
  if (KnUserChangeCheck(channel, &u) != KNCFG_OK) return wire::kKnErrBadRequest;
  const wire::KdfParams kdf{u.kdf_passes, u.kdf_memory_mib};
  // A key made with parameters no client would answer to could never log in.
  if (channel != KNCFG_USER_REMOVE && !wire::login_kdf_acceptable(kdf)) return wire::kKnErrBadRequest;
  const std::string name = text_of(u.name);
  Account* account = find_account(d, name);
  // Counted before the change, so a removal sees the administrator being removed.
  const auto admins = std::count_if(d.accounts.begin(), d.accounts.end(),
                                    [](const Account& a) { return a.level == KNCFG_USER_ADMIN; });
  switch (channel) {
    case KNCFG_USER_ADD:
      // The new account's salt, KDF and key are filled in after the switch.
      if (account != nullptr || d.accounts.size() >= KNCFG_USERS_MAX) return kRefused;
      d.accounts.push_back(Account{name, u.level, {}, kdf, std::nullopt});
      account = &d.accounts.back();
      break;
    case KNCFG_USER_SET_PASSWORD:
      if (account == nullptr) return kRefused;
      break;
    default:  // remove; the last administrator stays
      if (account == nullptr || (account->level == KNCFG_USER_ADMIN && admins <= 1)) return kRefused;
      std::erase_if(d.accounts, [&](const Account& a) { return a.name == name; });
      return 0;
  }
  std::copy(std::begin(u.salt), std::end(u.salt), account->salt.begin());
  account->kdf = kdf;
  wire::Digest key{};
  std::copy(std::begin(u.key), std::end(u.key), key.begin());
  account->key = key;
  return 0;
}

}  // namespace

// The pointer stays valid only until d.accounts changes.
Account* find_account(Device& d, std::string_view name) {
  for (auto& a : d.accounts)
    if (a.name == name) return &a;
  return nullptr;
}

// A refusal still returns true: fail reports it through result 0 and last_error.
bool answer_camera_block(Device& d, const wire::KnRequest& rq, wire::KnReply& reply,
                         const NetworkSetter& set_network) {
  // Each answer: result 1 and no last error, or result 0 and the last error.
  const auto fail = [&](std::uint32_t error) {
    reply.result = 0;
    reply.last_error = error;
    reply.data.clear();
    return true;
  };
  // A get must name a buffer of exactly the block's size.
  const auto give = [&](const auto& block) {
    if (rq.size != sizeof block) return fail(wire::kKnErrBadRequest);
    reply.data = bytes_of(block);
    return true;
  };
  const auto taken = [&](std::uint32_t error) { return error == 0 ? true : fail(error); };
  // Video blocks use channels 0 to channels - 1; network and time exist only on channel 0.
  const bool video_channel = rq.channel >= 0 && rq.channel < static_cast<std::int32_t>(d.spec.channels);

  switch (rq.op) {
    case KnOp::GetConfig:
      if (rq.command == KNCFG_CMD_NETWORK)
        return rq.channel == 0 ? give(network_of(d)) : fail(wire::kKnErrBadRequest);
      if (rq.command == KNCFG_CMD_TIME)
        return rq.channel == 0 ? give(time_of(d)) : fail(wire::kKnErrBadRequest);
      if (rq.command == KNCFG_CMD_VIDEO) {
        if (!video_channel) return fail(wire::kKnErrBadRequest);
        auto it = d.camera.video.find(rq.channel);
        // A channel never set reports the default without storing it.
        return give(it != d.camera.video.end() ? it->second : default_video(rq.channel));
      }
      return false;
    case KnOp::SetConfig:
      if (rq.command == KNCFG_CMD_NETWORK) {
        KnNetworkConfig c{};
        if (rq.channel != 0 || !block_of(rq.data, c)) return fail(wire::kKnErrBadRequest);
        // Moving the device and its listener is the simulator's work; its result becomes the last
        // error.
        return taken(set_network(c));
      }
      if (rq.command == KNCFG_CMD_TIME) {
        KnTimeConfig t{};
        if (rq.channel != 0 || !block_of(rq.data, t)) return fail(wire::kKnErrBadRequest);
        return taken(set_time(d, t));
      }
      if (rq.command == KNCFG_CMD_VIDEO) {
        KnVideoEncoding v{};
        if (!video_channel || !block_of(rq.data, v) || KnVideoEncodingCheck(&v) != KNCFG_OK)
          return fail(wire::kKnErrBadRequest);
        d.camera.video[rq.channel] = v;
        return true;
      }
      return false;
    case KnOp::QueryState:
      return rq.command == KNCFG_STATE_RUNTIME ? give(runtime_of(d)) : false;
    case KnOp::GetInfo:
      return rq.command == KNCFG_INFO_DEVICE ? give(information_of(d)) : false;
    case KnOp::GetList: {
      if (rq.command != KNCFG_LIST_USERS) return false;
      for (const auto& a : d.accounts) {
        // Entries are added only while they fit in rq.size, but count is every account, e.g. room
        // for 2 and 5 accounts gives 2 entries with count 5.
        if (reply.data.size() + sizeof(KnUserEntry) > rq.size) break;
        KnUserEntry e{};
        put(e.name, a.name);
        e.level = a.level;
        const auto entry = bytes_of(e);
        reply.data.insert(reply.data.end(), entry.begin(), entry.end());
      }
      reply.count = static_cast<std::uint32_t>(d.accounts.size());
      return true;
    }
    case KnOp::SetList:
      // The user list changes one user at a time, never as a whole.
      return rq.command == KNCFG_LIST_USERS ? fail(kRefused) : false;
    case KnOp::SetConfigEx: {
      if (rq.command != KNCFG_CMDEX_USER_CHANGE) return false;
      KnUserChange u{};
      if (!block_of(rq.data, u)) return fail(wire::kKnErrBadRequest);
      return taken(change_user(d, rq.channel, u));
    }
    default:
      return false;
  }
}

}  // namespace vla::sim
