#include "platform/qt/qt_ui_bridge.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

namespace vla::platform::qt {
namespace {

constexpr qint64 kDrainSliceMs = 10;

}  // namespace

QtUiBridge::QtUiBridge(QObject* parent) : QObject(parent) {}

QtUiBridge::~QtUiBridge() {
  Shutdown();
}

bool QtUiBridge::OnUiThread() const {
  return QThread::currentThread() == thread();
}

bool QtUiBridge::Enqueue(const std::shared_ptr<Task>& task) {
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return false;
    queue_.push_back(task);
    // One drain waiting in the event loop is enough: it takes everything queued by then.
    if (drain_scheduled_) return true;
    drain_scheduled_ = true;
  }
  QMetaObject::invokeMethod(
      this, [this] { Drain(); }, Qt::QueuedConnection);
  return true;
}

bool QtUiBridge::Send(std::function<void()> fn) {
  if (OnUiThread()) {
    if (IsShutDown()) return false;
    fn();
    return true;
  }
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  if (!Enqueue(task)) return false;
  std::unique_lock lock(mutex_);
  task->finished.wait(lock, [&] { return task->done; });
  return task->ran;
}

bool QtUiBridge::Post(std::function<void()> fn) {
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  return Enqueue(task);
}

void QtUiBridge::Drain() {
  // Work keeps arriving while many workers report at once: one drain runs for a slice of time at
  // most, then lets the event loop paint and take input before it goes on.
  QElapsedTimer slice;
  slice.start();
  {
    std::lock_guard lock(mutex_);
    drain_scheduled_ = false;
  }
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || shut_down_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task->fn();
    {
      std::lock_guard lock(mutex_);
      task->done = true;
      task->ran = true;
    }
    task->finished.notify_one();  // `task` keeps it alive whether or not its sender still waits
    if (slice.elapsed() >= kDrainSliceMs) {
      {
        std::lock_guard lock(mutex_);
        if (drain_scheduled_ || queue_.empty() || shut_down_) return;
        drain_scheduled_ = true;
      }
      QMetaObject::invokeMethod(
          this, [this] { Drain(); }, Qt::QueuedConnection);
      return;
    }
  }
}

void QtUiBridge::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto& task : queue_) {
      task->done = true;  // released, not run
      task->finished.notify_one();
    }
    queue_.clear();
  }
}

bool QtUiBridge::IsShutDown() const {
  std::lock_guard lock(mutex_);
  return shut_down_;
}

}  // namespace vla::platform::qt
