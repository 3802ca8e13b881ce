#include "platform/running_mark.h"

#include <windows.h>

namespace vvc::platform {

void MarkProgramRunning() {
    // Never owned or waited for: each copy opens the same mutex, which lives while any holds it.
    static const HANDLE mark = CreateMutexW(nullptr, FALSE, kRunningMutexName);
    (void)mark;
}

}  // namespace vvc::platform
