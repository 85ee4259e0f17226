// Ending the desktop program in order: whoever asks calls quitAll (declared in platform.h);
// the desktop run registers what ends it, stops its server, bot, tunnel, loops and pools, and
// returns from main.
#pragma once

#include <chrono>
#include <functional>

namespace kr {

// What quitAll does: the desktop run stops its launcher's server, which ends the run. When a
// quit was asked for before, it runs at once. nullptr forgets it.
void setQuitAction(std::function<void()> action);
// quitAll after the delay, on a task of its own; returns at once.
void quitAfter(std::chrono::milliseconds delay);
// Joins a delayed quit and forgets the action. Called by the run once it has stopped serving.
void endQuit();

}  // namespace kr
