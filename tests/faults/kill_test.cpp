// The flows that change files, run in a child process that is killed (SIGKILL) at a
// random moment, a few hundred times: afterwards every file is either its old bytes
// or its new bytes (or absent where it was absent before or after), never torn.
//
// VVC_KILL_SECONDS (default 4) and VVC_KILL_ROUNDS (default 300) bound the loop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>

#include "faults/flows.h"
#include "platform/file_lock.h"
#include "support/temp_prefix.h"

namespace vvc::faults {
namespace {

using Clock = std::chrono::steady_clock;

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atol(v) : fallback;
}

// Working files a killed flow may leave beside the real ones; the program never
// reads them and the next run of the same flow replaces or ignores them: the
// temporary files of atomic writes (hidden), the import's hidden staging folder, the
// scratch file of an ipsec.conf rewrite, the save's write probe and the folder lock's file.
bool IsWorkingFile(const std::string& rel) {
    std::size_t start = 0;
    while (start < rel.size()) {
        std::size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const std::string part = rel.substr(start, end - start);
        if (part.rfind(".vvc-import-", 0) == 0) return true;
        if (end == rel.size()) {
            if (part.size() > 1 && part[0] == '.' && part.ends_with(".tmp")) return true;
            if (part == "ipsec.dll" || part == "~vvc-write-check.tmp") return true;
            if (part == platform::kFolderLockName) return true;
        }
        start = end + 1;
    }
    return false;
}

struct Measured {
    Flow flow;
    Snapshot before, after;
    std::chrono::microseconds duration{};
};

TEST(KilledFlows, EveryFileIsOldOrNewNeverTorn) {
    // A kill stops the process, not the machine: memory-backed files behave the same
    // and let many more runs fit into the time.
    if (::access("/dev/shm", W_OK) == 0 && !std::getenv("VVC_KILL_ON_DISK")) ::setenv("TMPDIR", "/dev/shm", 1);
    test::TempPrefix prefix;
    const auto driveC = prefix.root() / "drive_c";
    const std::string cwd = std::filesystem::current_path().string();

    std::vector<Measured> flows;
    for (Flow& flow : AllFlows()) {
        if (!flow.everyFileOldOrNewWhenKilled) continue;
        Measured m{std::move(flow), {}, {}, {}};
        Restore(driveC, {});
        m.flow.setup();
        m.before = TakeSnapshot(driveC);
        // The flow's usual length, to kill inside it.
        for (int i = 0; i < 3; ++i) {
            Restore(driveC, m.before);
            const auto t0 = Clock::now();
            m.flow.run();
            m.duration = std::max(m.duration, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0));
            EXPECT_EQ(std::filesystem::current_path().string(), cwd) << m.flow.name << " changed the current folder";
        }
        m.after = TakeSnapshot(driveC);
        flows.push_back(std::move(m));
    }

    const auto budget = std::chrono::seconds(EnvNumber("VVC_KILL_SECONDS", 4));
    const long rounds = EnvNumber("VVC_KILL_ROUNDS", 300);
    std::mt19937 rng(std::random_device{}());
    const auto start = Clock::now();
    long done = 0, killedInside = 0, leftovers = 0;
    for (; done < rounds && Clock::now() - start < budget; ++done) {
        const Measured& m = flows[static_cast<std::size_t>(done) % flows.size()];
        Restore(driveC, m.before);
        // Anywhere from before the flow starts to a little after its usual end.
        std::uniform_int_distribution<long> delay(0, m.duration.count() * 6 / 5 + 200);
        const long wait = delay(rng);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                m.flow.run();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(wait));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++killedInside;
        else ASSERT_EQ(WEXITSTATUS(status), 0) << m.flow.name << ": the flow failed on its own";

        const Snapshot now = TakeSnapshot(driveC);
        std::set<std::string> paths;
        for (const Snapshot* s : {&m.before, &m.after, &now})
            for (const auto& [rel, e] : *s) paths.insert(rel);
        for (const std::string& rel : paths) {
            auto pick = [&](const Snapshot& s) { auto it = s.find(rel); return it == s.end() ? nullptr : &it->second; };
            const Entry* was = pick(m.before);
            const Entry* will = pick(m.after);
            const Entry* is = pick(now);
            // Files by bytes and permissions; folders by being there (a folder the
            // import creates is made owner-only right after it is created).
            auto same = [](const Entry* a, const Entry* b) {
                if (!a || !b) return !a && !b;
                return a->folder && b->folder ? true : *a == *b;
            };
            if (same(is, was) || same(is, will)) continue;
            if (IsWorkingFile(rel)) {
                ++leftovers;
                continue;
            }
            ADD_FAILURE() << m.flow.name << " killed after " << wait << " us: " << rel << " is "
                          << (is ? std::to_string(is->bytes.size()) + " bytes" : std::string("missing"))
                          << ", neither its old nor its new state";
        }
    }
    std::cout << done << " runs, " << killedInside << " killed before they ended, " << leftovers
              << " working files left behind\n";
    EXPECT_GT(killedInside, 0);
}

}  // namespace
}  // namespace vvc::faults
