// The UI-thread bridge over Qt's event loop.
//
// Work sent or posted from other threads waits in one queue that the UI thread drains. Shutdown()
// (UI thread) closes the bridge: queued work is dropped, every sender still waiting is released
// with "not run", and later Send/Post calls return false at once. So a window can shut the bridge,
// then join a worker that was blocked in Send, without either side waiting for the other.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui_bridge.h"

namespace vla::platform::qt {

class QtUiBridge final : public QObject, public IUiBridge {
 public:
  // Must be created on the UI thread: that thread is where the work runs.
  explicit QtUiBridge(QObject* parent = nullptr);
  ~QtUiBridge() override;

  bool Send(std::function<void()> fn) override;
  bool Post(std::function<void()> fn) override;

  void Shutdown();
  bool IsShutDown() const;

 private:
  struct Task {
    std::function<void()> fn;
    bool done = false;
    bool ran = false;
    // Wakes only this task's sender (under mutex_): with many workers waiting in Send, one shared
    // signal would wake all of them for every task the UI thread runs.
    std::condition_variable finished;
  };

  bool OnUiThread() const;
  bool Enqueue(const std::shared_ptr<Task>& task);
  void Drain();

  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<Task>> queue_;
  bool shut_down_ = false;
  bool drain_scheduled_ = false;  // a Drain is waiting in the event loop
};

}  // namespace vla::platform::qt
