// The simulated LAN: every device of a SimConfig on loopback (or, with lan_addresses, on the
// addresses of its network namespace), one process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kornet_config.h"
#include "onvif_server.h"
#include "scenario.h"
#include "vla/wire/wire.h"

namespace vla::sim {

using Clock = std::chrono::steady_clock;

// A login account of a device: its salt and password-hash parameters, and the key, never the
// password. The scenario's account gets its key from the scenario's password at its first login (so
// that a simulator of thousands of devices starts at once); accounts added over a camera network
// session come with theirs.
struct Account {
  std::string name;
  std::uint32_t level = 1;  // KNCFG_USER_*
  wire::Salt salt{};
  wire::KdfParams kdf = wire::kLoginKdf;
  std::optional<wire::Digest> key;
};

// The configuration a camera-library device keeps beside its network settings (camera_store.h).
struct CameraConfig {
  std::map<std::int32_t, KnVideoEncoding> video;  // the channels written so far
  std::int64_t clock_offset_s = 0;                // device clock = host clock + offset
  std::int32_t utc_offset_minutes = 0;
  bool ntp = false;
  std::string ntp_server;
};

// The live state of one device. Guarded by Simulator::mu_.
struct Device {
  int index = 0;
  DeviceSpec spec;  // as configured: the defaults that a restore returns to
  std::uint32_t address = 0;
  std::string mac, netmask, gateway, dns1, dns2, version;
  std::uint16_t data_port = 0, web_port = 0;
  bool dns_enable = false, dhcp = false;
  std::vector<Account> accounts;       // the first one is the scenario's user
  wire::Digest unknown_user_secret{};  // salts offered to unknown user names
  CameraConfig camera;
  int sessions = 0;  // logged-in connections
  Clock::time_point started{};
  int failures = 0;
  Clock::time_point locked_until{};
  Clock::time_point rebooting_until{};
  std::uint64_t epoch = 0;  // grows at every reboot; sessions of an older epoch end
  bool upgrading = false;
  std::vector<Clock::time_point> setting_times;
  std::map<std::tuple<int, std::uint32_t, std::int32_t>, wire::Bytes> store;
  std::map<std::uint32_t, std::uint32_t> list_counts;
  std::map<std::int32_t, wire::Bytes> channels;
  std::int32_t next_channel = 1;
  // ONVIF: the message counter of its announcements, the digests' recent nonces (a nonce is taken
  // once), and the address a firmware upload was offered at.
  std::uint32_t onvif_messages = 0;
  std::deque<std::string> onvif_nonces;
  std::string onvif_upload_token;
  Clock::time_point onvif_upload_until{};

  std::string reported_ip() const;
  bool rebooting(Clock::time_point now) const { return now < rebooting_until; }
};

// The IPv4 addresses configured on the interfaces of this network namespace, host order.
std::vector<std::uint32_t> local_addresses();

// Empty when every device address outside 127.0.0.0/8 is configured on an interface here; else a
// message naming the first one that is not.
std::string check_device_addresses(const SimConfig& cfg);

class Simulator {
 public:
  explicit Simulator(SimConfig cfg);
  ~Simulator();

  // Binds every socket and starts the threads. False (with a message on stderr) on failure.
  bool start();
  void stop();

  // Input fed directly, without the simulator's sockets (for fuzzing): one datagram as if it had
  // arrived on a discovery port (replies and acknowledgements are dropped), and one connected
  // stream socket (a socket pair will do) served as if accepted at local_address:local_port. Before
  // start() no socket is opened, not even for a set-IP's new data port.
  void feed_datagram(wire::ByteView bytes, std::uint32_t src, std::uint16_t src_port, std::uint32_t dst,
                     bool decoder_port);
  void serve_stream(int fd, std::uint32_t local_address, std::uint16_t local_port);

  // One line on stdout, flushed.
  void event(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  const SimConfig& config() const { return cfg_; }

 private:
  struct Pending {
    Clock::time_point when;
    int fd;
    std::uint32_t from;  // source address
    std::uint32_t to;
    std::uint16_t to_port;
    wire::Bytes bytes;
    bool operator>(const Pending& o) const { return when > o.when; }
  };
  // A setting request a device acted on (or refused), remembered for the duplicate window: the same
  // request (id, type and payload) again, from any source, is acknowledged again and not acted on.
  struct SettingReply {
    std::uint32_t id;
    wire::DatagramType type;
    wire::Bytes payload;
    Clock::time_point when;
    std::uint32_t from;
    wire::Bytes ack;  // empty: acted without an acknowledgement
  };

  friend class Session;
  friend class OnvifServer;

  bool bind_udp(std::uint16_t port, int& fd);
  bool ensure_listener(std::uint16_t port);
  void report_bind_failure(const char* transport, std::uint16_t port, int error) const;
  void udp_loop(int fd, bool decoder_port);
  void handle_datagram(int fd, bool decoder_port, wire::ByteView bytes, std::uint32_t src,
                       std::uint16_t src_port, std::uint32_t dst);
  void handle_probe(int fd, bool decoder_port, std::uint32_t search_id, std::uint16_t probe_index,
                    std::uint32_t src, std::uint16_t src_port, std::uint32_t dst);
  void handle_setting(int fd, const wire::Datagram& d, std::uint32_t src, std::uint16_t src_port,
                      std::uint32_t dst);
  void scheduler_loop();
  void schedule(Pending p);
  void accept_loop();
  void serve_connection(int fd);
  void record(const void* data, std::size_t size);
  int random_int(int lo, int hi);
  double random_unit();
  bool addressed_to(std::uint32_t dst, const Device& d) const;
  bool may_move_to(std::uint32_t address);
  Device* device_at(std::uint32_t address);
  // The scenario's account and a configuration store as found (start, restore factory).
  void reset_accounts(Device& d);
  // A network block written over a camera network session: checked, then taken like a set-IP.
  // Returns the last error (0 when taken); new_port gets a data port that needs a listener.
  std::uint32_t set_network(Device& d, const KnNetworkConfig& c, std::uint16_t& new_port);
  wire::Bytes dec_reply_bytes(const Device& d, std::uint32_t search_id);
  wire::Bytes kor_reply_bytes(const Device& d, std::uint32_t search_id);
  wire::Bytes corrupt(wire::Bytes b);
  void begin_reboot(Device& d, const char* why);
  bool start_onvif();
  void move_device(Device& d, std::uint32_t new_address);

  SimConfig cfg_;
  wire::Ports ports_{};
  std::mutex mu_;  // devices, address map, setting replies
  std::vector<std::unique_ptr<Device>> devices_;
  std::unordered_map<std::uint32_t, Device*> by_address_;
  std::vector<SettingReply> setting_replies_;
  // The broadcast address and netmask of every interface with one (lan_addresses only; read at start).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> subnet_broadcasts_;

  std::atomic<bool> stopping_{false};
  int dec_fd_ = -1, kor_fd_ = -1;
  // ONVIF (only when a device speaks it): probes on loopback, and the multicast group's port in a
  // network namespace of its own.
  std::unique_ptr<OnvifServer> onvif_;
  int onvif_fd_ = -1, onvif_multicast_fd_ = -1;
  int wake_fd_ = -1;  // eventfd: new listener or stop
  std::mutex listen_mu_;
  std::map<std::uint16_t, int> listeners_;
  bool serving_ = false;  // start() ran: listeners are opened (guarded by listen_mu_)
  std::vector<std::thread> threads_;

  std::mutex sched_mu_;
  std::condition_variable sched_cv_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;

  std::mutex conn_mu_;
  std::condition_variable conn_cv_;
  int active_connections_ = 0;
  std::vector<int> connection_fds_;

  std::mutex rng_mu_;
  std::mt19937 rng_;
  std::mutex out_mu_;
  std::mutex record_mu_;
  int record_fd_ = -1;
};

}  // namespace vla::sim
