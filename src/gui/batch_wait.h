#pragma once
// Waiting on a batch file without freezing the windows.
#include <functional>

namespace vvc::gui {

// Runs `job` (a blocking wait on a batch file) on a thread of its own and keeps the
// event loop going until it ends: the windows paint, timers fire, and Windows never
// takes the program for hung. Meanwhile the cursor is busy and the user's input to
// the windows (clicks, keys, closing a window) is dropped, so a second click is no
// second request. `meanwhile`, when set, runs first on this thread while the job
// runs (a box the user closes), with input as usual.
void WaitResponsively(const std::function<void()>& job, const std::function<void()>& meanwhile);

}  // namespace vvc::gui
