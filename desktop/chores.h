// One-off work of the desktop program that must not hold up its caller (opening the window,
// the firewall question, a send run of the offline queue), on a small pool joined at quit.
#pragma once

#include <chrono>
#include <functional>

namespace kr {

// Queues the work; dropped (with a log line) when the queue is full or the pool has stopped.
void runLater(std::function<void()> work);
// Waits up to `wait` for queued and running work; when it is done, stops the pool and returns
// true; otherwise false, leaving the pool to the process's end. At quit.
bool stopChores(std::chrono::milliseconds wait);

}  // namespace kr
