#include "platform/running_mark.h"

namespace vvc::platform {

void MarkProgramRunning() {}  // no setup replaces the files of a running program here

}  // namespace vvc::platform
