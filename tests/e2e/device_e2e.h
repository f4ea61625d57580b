// Helpers of the device-library end-to-end tests: a scratch folder, scenario files and firmware
// images made with the shared codec, and a simulator started for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim_launcher.h"
#include "vla/wire/crypto.h"
#include "vla/wire/image.h"
#include "vla/wire/ipv4.h"
#include "vla/wire/scope.h"

namespace vla::e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    path_ =
        fs::temp_directory_path() / ("vla-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream out(file(name), std::ios::binary);
    out << text;
    return file(name);
  }

 private:
  fs::path path_;
};

struct ImageSpec {
  wire::ImageFamily family = wire::ImageFamily::DecoderCamera;
  std::string version = "V9.9.9";
  std::size_t size = 256 * 1024;
  std::uint32_t model = 0;
  bool corrupt_payload = false;  // header hash of other bytes than the payload
};

// Writes a firmware image (header of docs/protocol.md section 4 and a pseudo-random payload).
inline std::string write_image(const ScratchDir& dir, const std::string& name, const ImageSpec& spec) {
  wire::Bytes payload(spec.size);
  std::mt19937 gen(static_cast<unsigned>(spec.size));
  for (auto& b : payload) b = static_cast<std::uint8_t>(gen());
  wire::ImageHeader h;
  h.family = spec.family;
  h.model_code = spec.model;
  h.version = spec.version;
  h.payload_length = payload.size();
  h.sha256 = wire::sha256(payload);
  if (spec.corrupt_payload) payload[payload.size() / 2] ^= 0xFF;
  auto header = wire::encode_image_header(h);
  EXPECT_TRUE(header.has_value());
  std::ofstream out(dir.file(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(header->data()), static_cast<std::streamsize>(header->size()));
  out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  return dir.file(name);
}

// A simulator playing the scenario text, with the libraries of this process pointed at it.
struct SimulatedLan {
  ScratchDir dir;
  std::unique_ptr<test::SimLauncher> sim;

  explicit SimulatedLan(const std::string& scenario, std::vector<std::string> extra = {},
                        bool record = false) {
    std::vector<std::string> args{"--scenario", dir.write("lan.scn", scenario)};
    args.insert(args.end(), extra.begin(), extra.end());
    test::SimLaunchOptions options;
    options.record = record;
    sim = std::make_unique<test::SimLauncher>(args, options);
    if (sim->ready()) sim->apply_environment();
  }
  bool ready() const { return sim->ready(); }
  std::uint16_t data_port() const { return wire::ports_for_base(sim->port_base()).default_data_port; }
  bool wait(std::string_view needle, std::chrono::milliseconds timeout = 20s, std::size_t count = 1) const {
    return sim->wait_for_line(needle, timeout, count);
  }
};

// Progress reports collected from a library callback thread.
class ProgressLog {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  // Waits until pred(values) holds or the timeout passes.
  bool wait_until(const std::function<bool(const std::vector<int>&)>& pred,
                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(values_); });
  }
  std::vector<int> values() {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
};

inline bool non_decreasing(const std::vector<int>& v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] < v[i - 1]) return false;
  return true;
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vla::e2e
