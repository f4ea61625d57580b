/*
 * Maps caller-chosen timer ids onto QObject timers. StartTimer and KillTimer keep qt_ids_ in step
 * with the running Qt timers, and timerEvent turns a Qt timer id back into the caller's id for
 * on_tick_. The destructor kills every timer, so no tick arrives after destruction.
 */
#include "platform/qt/qt_timers.h"

#include <QTimerEvent>

namespace vla::platform::qt {

QtWindowTimers::QtWindowTimers(TickHandler on_tick, QObject* parent)
    : QObject(parent), on_tick_(std::move(on_tick)) {}

QtWindowTimers::~QtWindowTimers() {
  KillAll();
}

void QtWindowTimers::StartTimer(int id, int period_ms) {
  // Restarting an id replaces its old timer instead of leaving two running.
  KillTimer(id);
  const int qt_id = startTimer(period_ms);
  // startTimer returns 0 on failure. The id then stays unregistered, and IsRunning reports false.
  if (qt_id != 0) qt_ids_[id] = qt_id;
}

void QtWindowTimers::KillTimer(int id) {
  const auto it = qt_ids_.find(id);
  if (it == qt_ids_.end()) return;
  killTimer(it->second);
  qt_ids_.erase(it);
}

bool QtWindowTimers::IsRunning(int id) const {
  return qt_ids_.count(id) != 0;
}

void QtWindowTimers::KillAll() {
  for (const auto& [id, qt_id] : qt_ids_) killTimer(qt_id);
  qt_ids_.clear();
}

void QtWindowTimers::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qt_id] : qt_ids_) {
    if (qt_id == event->timerId()) {
      const int ours = id;  // the handler may start or kill timers
      if (on_tick_) on_tick_(ours);
      return;
    }
  }
  // Timer events that this map does not own go to the base class.
  QObject::timerEvent(event);
}

}  // namespace vla::platform::qt
