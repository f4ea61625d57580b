// Timers by id on a window, started and stopped on the UI thread.
#pragma once

namespace vla::platform {

class ITimers {
 public:
  virtual ~ITimers() = default;
  // Starts (or restarts) timer `id` with the given period. UI thread only.
  virtual void StartTimer(int id, int period_ms) = 0;
  // Stops timer `id`; stopping a timer that does not run is harmless. UI thread only.
  virtual void KillTimer(int id) = 0;
  virtual bool IsRunning(int id) const = 0;
};

}  // namespace vla::platform
