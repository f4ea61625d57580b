// Timers by id on a window: our ids (100, 101, ...) mapped onto Qt's own timer ids.
#pragma once

#include <QObject>
#include <functional>
#include <map>

#include "platform/timers.h"

namespace vla::platform::qt {

class QtWindowTimers final : public QObject, public ITimers {
 public:
  using TickHandler = std::function<void(int id)>;
  explicit QtWindowTimers(TickHandler on_tick, QObject* parent = nullptr);
  ~QtWindowTimers() override;

  void StartTimer(int id, int period_ms) override;
  void KillTimer(int id) override;
  bool IsRunning(int id) const override;
  void KillAll();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  TickHandler on_tick_;
  std::map<int, int> qt_ids_;  // our id -> Qt timer id
};

}  // namespace vla::platform::qt
