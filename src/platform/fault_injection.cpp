/*
 * Holds the test seam's state: a count of points passed, the number that should fail, whether it
 * did, and an observer, all kept under one mutex. FailNth, CountOnly and Disarm reset or arm that
 * state, and each point reports through Fails, which Point turns into a thrown FileError.
 */
#include "platform/fault_injection.h"

#include <atomic>
#include <mutex>

#include "platform/errors.h"

namespace vvc::platform::fault {
namespace {

// Read without the lock in Fails so an unarmed point skips the mutex; each setter recomputes it.
std::atomic<bool> g_active{false};
std::mutex g_mutex;
long g_count = 0;
long g_failAt = 0;  // 0: count only
bool g_fired = false;
std::function<void(Op, const std::string&)> g_observer;

}  // namespace

const char* OpName(Op op) {
    switch (op) {
        case Op::Write: return "write";
        case Op::Rename: return "rename";
        case Op::Copy: return "copy";
        case Op::Delete: return "delete";
    }
    return "?";
}

void FailNth(long n) {
    std::lock_guard lock(g_mutex);
    g_count = 0;
    g_failAt = n;
    g_fired = false;
    // With n == 0 an observer still keeps points counted and reported.
    g_active = n > 0 || static_cast<bool>(g_observer);
}

void CountOnly() {
    std::lock_guard lock(g_mutex);
    g_count = 0;
    g_failAt = 0;
    g_fired = false;
    g_active = true;
}

void Disarm() {
    std::lock_guard lock(g_mutex);
    g_failAt = 0;
    g_active = static_cast<bool>(g_observer);
}

long Count() {
    std::lock_guard lock(g_mutex);
    return g_count;
}

bool Fired() {
    std::lock_guard lock(g_mutex);
    return g_fired;
}

void SetObserver(std::function<void(Op, const std::string&)> observer) {
    std::lock_guard lock(g_mutex);
    g_observer = std::move(observer);
    g_active = g_failAt > 0 || static_cast<bool>(g_observer);
}

void Point(Op op, const std::string& file) {
    if (Fails(op, file)) throw FileError(file, std::string(kInjectedReason) + " (" + OpName(op) + ")");
}

bool Fails(Op op, const std::string& file) {
    if (!g_active.load(std::memory_order_relaxed)) return false;
    std::function<void(Op, const std::string&)> observer;
    bool fail = false;
    {
        std::lock_guard lock(g_mutex);
        ++g_count;
        // Copied under the lock and called after it is released, so an observer may call Count or
        // Fired without deadlocking.
        observer = g_observer;
        // With FailNth(3), only the third point fails; later counts never equal 3 again.
        if (g_failAt > 0 && g_count == g_failAt) {
            fail = true;
            g_fired = true;
        }
    }
    if (observer) observer(op, file);
    return fail;
}

}  // namespace vvc::platform::fault
