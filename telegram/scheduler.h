// The bot's daily rhythm: the morning digests from 09:00 and the evening backup for the heads at
// 21:00, both in the fixed zone.
#pragma once

#include <cstdint>
#include <string>

#include "core/task.h"

namespace kr {

// Ticks every 30 seconds until the bot generation is no longer `generation` or the run stops.
void scheduler(uint64_t generation, TaskRun& run);

// What each tick decides, for a fixed-zone date and hour; the dates of the last runs are updated.
struct SchedulerMemory {
  std::string lastDigest;
  std::string lastBackup;
};
void schedulerTick(const std::string& date, int hour, SchedulerMemory* memory);

}  // namespace kr
