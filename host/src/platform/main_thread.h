// Hands work to the thread that runs the event loop, the only one allowed to touch windows.
#pragma once

#include <functional>

namespace velumo::platform {

// Runs `task` on the main thread: at once when called there, otherwise on the next loop turn.
void runOnMainThread(std::function<void()> task);

// Makes the event loop return, from any thread.
void stopEventLoop();

}  // namespace velumo::platform
