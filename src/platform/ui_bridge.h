// Crossing from a worker thread to the user-interface thread.
//
// Two named ways, used everywhere: Send runs a function on the UI thread and waits until it has run;
// Post queues it and returns at once. Workers reach widgets only through these.
#pragma once

#include <functional>

namespace vla::platform {

class IUiBridge {
 public:
  virtual ~IUiBridge() = default;
  // Runs fn on the UI thread and waits for it (inline when already there). Returns false, without
  // running fn, once the bridge has been shut down: a worker blocked here is released by the
  // shutdown and must then wind down on its own.
  virtual bool Send(std::function<void()> fn) = 0;
  // Queues fn for the UI thread. Dropped (returns false) once the bridge has been shut down.
  virtual bool Post(std::function<void()> fn) = 0;
};

}  // namespace vla::platform
