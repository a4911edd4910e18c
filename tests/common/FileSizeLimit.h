// Runs a write in a child process whose files may not grow past a limit (RLIMIT_FSIZE,
// with SIGXFSZ ignored so that the write fails instead of ending the process): a disk
// that fills up in the middle of a write, on any machine.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace rwtest {

// What the child answered: 1 when write() reported success, 0 when it reported failure,
// -1 when the child did not end normally.
inline int WriteUnderFileSizeLimit(rlim_t limit, const std::function<bool()>& write)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit cap = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0)
            _exit(3);
        _exit(write() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace rwtest
