#include "telegram/sends.h"

#include "core/log.h"
#include "core/work_pool.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

// A few at once: one slow chat must not hold up the others' notices.
WorkPool& senders() {
  static WorkPool pool(4, 1024);
  return pool;
}

}  // namespace

void sendLater(std::function<void()> send) {
  if (!senders().submit(std::move(send)))
    logLine("telegram: очередь уведомлений полна, одно пропущено");
}

void stopSends(std::chrono::milliseconds wait) {
  senders().waitIdle(wait);
  cancelTelegramCalls();
  senders().stop(Queued::drop);
}

}  // namespace kr
