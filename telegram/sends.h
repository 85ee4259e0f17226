// Notices to staff go out on a small pool of senders, so that a request never waits for the Bot
// API; at quit the queue gets a short while to empty, then what is left is dropped.
#pragma once

#include <chrono>
#include <functional>

namespace kr {

// Queues a send; when the queue is full or the senders have stopped it is dropped with a log line.
void sendLater(std::function<void()> send);
// Waits up to `wait` for queued sends, drops the rest, ends every Bot API request under way and
// joins the senders. Called once, at quit.
void stopSends(std::chrono::milliseconds wait);

}  // namespace kr
