#pragma once
// Test-only seam: makes the N-th file change of the program fail, so tests can show
// that every flow leaves its files either as they were or as they should become.
// Nothing arms it outside tests; unarmed, a point costs one atomic load.
//
// A point sits at the start of each operation that changes a file: the platform
// layer's writes, appends, folder creation, renames, copies and deletes, and the few
// places of the core that change files without it (the import's staging and moves).
#include <functional>
#include <string>

namespace vvc::platform::fault {

enum class Op { Write, Rename, Copy, Delete };

const char* OpName(Op op);

// Counts the points from now on; the `n`-th (1 first) throws FileError naming its
// file. n == 0 disarms and stops counting.
void FailNth(long n);
// Counts without failing (to learn how many points a flow passes).
void CountOnly();
void Disarm();
// Points passed since the last FailNth/CountOnly.
long Count();
// True when the armed point was reached (the fault was injected).
bool Fired();

// Called at every point with the operation and its file (program or native path),
// before the point may fail. Empty: none. For tests that watch the flow step by step.
void SetObserver(std::function<void(Op, const std::string&)> observer);

// The point itself: throws FileError when it is the armed one.
void Point(Op op, const std::string& file);
// The same for code that reports failures by error code: true when it is the armed
// one (the caller then fails as if the system had refused).
bool Fails(Op op, const std::string& file);

// The reason text of an injected fault.
inline constexpr const char* kInjectedReason = "Injected fault";

}  // namespace vvc::platform::fault
