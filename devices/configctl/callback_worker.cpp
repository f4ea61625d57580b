#include "callback_worker.h"

#include <QMetaObject>
#include <QObject>

namespace vla::configctl {

CallbackWorker::CallbackWorker(QObject* context) : context_(context), thread_([this] { Loop(); }) {}

CallbackWorker::~CallbackWorker() {
  Stop();
}

void CallbackWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CallbackWorker::Run(std::function<std::int32_t()> call, std::function<void(std::int32_t)> done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    ++pending_;
    // The count goes down on the UI thread when the result arrives there.
    jobs_.push_back({std::move(call), [this, done = std::move(done)](std::int32_t result) {
                       --pending_;
                       done(result);
                     }});
  }
  wake_.notify_one();
}

void CallbackWorker::Loop() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const std::int32_t result = job.call();
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Queued to the widget's thread; Qt drops it if the widget is gone by then.
    QMetaObject::invokeMethod(
        context_, [done = std::move(job.done), result] { done(result); }, Qt::QueuedConnection);
  }
}

}  // namespace vla::configctl
