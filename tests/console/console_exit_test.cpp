// The consoles' text reaches standard output and standard error at process
// end, however the process ends: CONEXIT (console_exit_main.cpp) never
// flushes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run_program.h"

namespace {

TEST(ConsoleAtExit, TextComesOutAtReturnAndDosExit)
{
    const struct {
        std::vector<std::string> args;
        const char* output;
        int status;
    } cases[] = {
        {{"RETURN", "3"}, "standard output, 42\nreturning", 3},
        {{"RETURN", "0"}, "standard output, 42\nreturning", 0},
        {{"EXIT", "4"}, "standard output, 42\nexiting", 4},
        {{"EXIT", "300"}, "standard output, 42\nexiting", 44},
    };
    for (const auto& c : cases) {
        const ProgramResult result = RunProgram(CONEXIT_PATH, c.args, {});
        EXPECT_EQ(result.output, c.output) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(result.exitStatus, c.status) << c.args[0] << " " << c.args[1];
    }
}

TEST(ConsoleAtExit, StandardErrorGoesOutByLinesAfterStandardOutput)
{
    const ProgramResult both = RunProgram(CONEXIT_PATH, {"ERROR"}, {}, "", 60, true);
    EXPECT_EQ(both.output, "standard output, 42\nstandard error, 1\nstandard output again\n"
                           "standard error without a line end");
    EXPECT_EQ(both.exitStatus, 0);
    const ProgramResult out = RunProgram(CONEXIT_PATH, {"ERROR"}, {});
    EXPECT_EQ(out.output, "standard output, 42\nstandard output again\n");
}

// Ctrl-C: the process still ends by SIGINT, after its console's text is out.
TEST(ConsoleAtExit, TextComesOutAtCtrlC)
{
    int input[2], output[2], errors[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(errors[1], 2);
        for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]})
            close(fd);
        execl(CONEXIT_PATH, CONEXIT_PATH, "BREAK", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    std::string text;
    char c;
    while (text.find("waiting\n") == std::string::npos && read(output[0], &c, 1) == 1)
        text += c;
    ASSERT_EQ(text, "waiting\n") << "nothing of the console's before Ctrl-C";
    kill(child, SIGINT);
    while (read(output[0], &c, 1) == 1)
        text += c;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(text, "waiting\nstandard output, 42\ninterrupted\n");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    close(input[1]);
    close(output[0]);
    close(errors[0]);
}

}  // namespace
