#include "platform/qt/qt_ui_bridge.h"

#include <QMetaObject>
#include <QThread>

namespace vla::platform::qt {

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
  done_.wait(lock, [&] { return task->done; });
  return task->ran;
}

bool QtUiBridge::Post(std::function<void()> fn) {
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  return Enqueue(task);
}

void QtUiBridge::Drain() {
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
    done_.notify_all();
  }
}

void QtUiBridge::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto& task : queue_) task->done = true;  // released, not run
    queue_.clear();
  }
  done_.notify_all();
}

bool QtUiBridge::IsShutDown() const {
  std::lock_guard lock(mutex_);
  return shut_down_;
}

}  // namespace vla::platform::qt
