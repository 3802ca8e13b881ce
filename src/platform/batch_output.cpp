// The output of a batch file: read on its own thread, its last lines kept.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/shell.h"

namespace vvc::platform::detail {

void OutputTail::add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') continue;  // CR LF ends one line
        }
        if (c == '\r') {
            endLine();
            pendingCr_ = true;
        } else if (c == '\n') {
            endLine();
        } else if (current_.size() < kBatchOutputLineLength) {
            current_ += c;
        }
    }
}

namespace {

// A line as it is shown: without the blanks at its end ("echo text 1>&2" writes the
// one before the redirection); "" for a blank line.
std::string Shown(const std::string& line) {
    const std::size_t end = line.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

}  // namespace

void OutputTail::endLine() {
    std::string line = Shown(current_);
    if (!line.empty()) {
        if (lines_.size() == kBatchOutputLines) lines_.erase(lines_.begin());
        lines_.push_back(std::move(line));
    }
    current_.clear();
}

std::vector<std::string> OutputTail::lines() const {
    std::vector<std::string> out = lines_;
    if (std::string line = Shown(current_); !line.empty()) {
        if (out.size() == kBatchOutputLines) out.erase(out.begin());
        out.push_back(std::move(line));
    }
    return out;
}

struct PipeDrain::State {
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    OutputTail tail;
    bool done = false;
};

PipeDrain::PipeDrain(void* handle, ReadFn read, CloseFn close) : state_(std::make_shared<State>()) {
    // Detached: it holds the state on its own and ends with the pipe.
    std::thread([state = state_, handle, read, close] {
        char buffer[4096];
        for (;;) {
            const std::size_t n = read(handle, buffer, sizeof buffer);
            if (n == 0) break;
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->tail.add(buffer, n);
        }
        close(handle);
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
        }
        state->ended.notify_all();
    }).detach();
}

std::vector<std::string> PipeDrain::lines(std::chrono::milliseconds settle) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ended.wait_for(lock, settle, [this] { return state_->done; });
    return state_->tail.lines();
}

}  // namespace vvc::platform::detail
