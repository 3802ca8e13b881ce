// Every flow that changes files, failed at each of its file operations in turn: the
// files afterwards are exactly the old state or exactly the new state, and the
// error names what failed.
#include <gtest/gtest.h>

#include "faults/flows.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "support/temp_prefix.h"

namespace vvc::faults {
namespace {

namespace fault = platform::fault;

}  // namespace

void PrintTo(const Flow& flow, std::ostream* os) { *os << flow.name; }

namespace {

class FaultSweep : public ::testing::TestWithParam<Flow> {
protected:
    void TearDown() override {
        fault::Disarm();
        fault::SetObserver(nullptr);
    }
    test::TempPrefix prefix;
};

TEST_P(FaultSweep, EveryFailureLeavesOldOrNewState) {
    const Flow& flow = GetParam();
    const auto driveC = prefix.driveC();
    flow.setup();
    const Snapshot before = TakeSnapshot(driveC);

    // A clean run: how many file operations the flow passes, and where it ends.
    fault::CountOnly();
    ASSERT_NO_THROW(flow.run());
    const long operations = fault::Count();
    fault::Disarm();
    const Snapshot after = TakeSnapshot(driveC);
    ASSERT_GT(operations, 0);
    ASSERT_NE(before, after) << "the flow changed nothing";

    std::vector<std::string> pointFiles;
    fault::SetObserver([&](fault::Op op, const std::string& file) {
        pointFiles.push_back(std::string(fault::OpName(op)) + " " + file);
    });
    for (long n = 1; n <= operations + 1; ++n) {
        SCOPED_TRACE(flow.name + ": file operation " + std::to_string(n) + " of " + std::to_string(operations) +
                     " fails");
        Restore(driveC, before);
        pointFiles.clear();
        fault::FailNth(n);
        std::string error;
        bool raised = false;
        try {
            flow.run();
        } catch (const FileError& e) {
            raised = true;
            error = e.what();
            if (!e.file().empty()) {
                EXPECT_NE(error.find(e.file()), std::string::npos) << error;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a FileError: " << e.what();
        }
        const bool fired = fault::Fired();
        fault::Disarm();
        const Snapshot now = TakeSnapshot(driveC);

        if (n > operations) {
            EXPECT_FALSE(raised) << error;
            EXPECT_EQ(now, after) << Difference(after, now);
            continue;
        }
        const std::string failed = pointFiles.empty() ? "" : pointFiles.back();
        EXPECT_TRUE(fired);
        if (!raised) {
            // A failure the flow works around (the write check's file that cannot be
            // removed at once): then it reaches the whole new state, and says nothing.
            EXPECT_EQ(failed, "delete C:\\Program Files\\OpenVPN\\config\\~vvc-write-check.tmp")
                << "no error for the failed " << failed;
            EXPECT_EQ(now, after) << "after the failed " << failed << ":\n" << Difference(after, now);
            continue;
        }
        // The message names a file or folder of the flow.
        EXPECT_TRUE(error.find('\\') != std::string::npos || error.find('/') != std::string::npos)
            << "no file named: " << error;
        EXPECT_TRUE(now == before || now == after)
            << "mixed state after the failed " << failed << " (" << error << ")\nagainst the old state:\n"
            << Difference(before, now) << "against the new state:\n"
            << Difference(after, now);
    }
}

INSTANTIATE_TEST_SUITE_P(Flows, FaultSweep, ::testing::ValuesIn(AllFlows()),
                         [](const ::testing::TestParamInfo<Flow>& info) { return info.param.name; });

}  // namespace
}  // namespace vvc::faults
