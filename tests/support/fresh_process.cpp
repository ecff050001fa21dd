#include "fresh_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::function<void()> pendingAtExit;
int partsBeforeChild;

// Whether the child added a failure of its own; the parent's earlier
// failures in the same test are inherited and do not count.
bool ChildFailed()
{
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = partsBeforeChild; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed())
            return true;
    return false;
}

void RunPendingAtExit()
{
    pendingAtExit();
    std::fflush(stdout);
    _exit(ChildFailed() ? 1 : 0);
}

}  // namespace

void InFreshProcess(const std::function<void()>& body, const std::function<void()>& atExit)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        partsBeforeChild =
            testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        if (atExit) {
            // Registered first, so it runs after the hooks the body registers.
            pendingAtExit = atExit;
            std::atexit(RunPendingAtExit);
        }
        body();
        std::fflush(stdout);
        if (ChildFailed())
            _exit(1);
        if (atExit)
            std::exit(0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child process died by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child process reported failures (see above)";
}
