// The one thread on which the configuration control calls its host's parameter callbacks: each
// call may wait for the device up to its timeout, so the control's window never waits for one.
// Calls run one at a time in the order they were asked for; each result comes back on the UI
// thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

namespace vla::configctl {

class CallbackWorker {
 public:
  // Results are delivered on the thread of context (the control's widget).
  explicit CallbackWorker(QObject* context);
  ~CallbackWorker();
  CallbackWorker(const CallbackWorker&) = delete;
  CallbackWorker& operator=(const CallbackWorker&) = delete;

  // Runs call on the worker thread, then done(result) on the UI thread, unless the worker was
  // stopped meanwhile.
  void Run(std::function<std::int32_t()> call, std::function<void(std::int32_t)> done);
  // Calls waiting to run are dropped; a call that runs is waited for. No call starts afterwards.
  void Stop();
  // Calls asked for and not yet delivered (UI thread).
  int Pending() const { return pending_; }

 private:
  struct Job {
    std::function<std::int32_t()> call;
    std::function<void(std::int32_t)> done;
  };
  void Loop();

  QObject* context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  int pending_ = 0;  // UI thread only
  std::thread thread_;
};

}  // namespace vla::configctl
