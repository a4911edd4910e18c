/*
 * Starts a child process joined by two pipes, trades one line for one line with it in Ask, and
 * ends it in the destructor. A failed pipe or fork leaves m_pid at -1, and then Ask returns "".
 */
#include "NodeRunner.h"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace difftest {

NodeRunner::NodeRunner(const std::string& node, const std::string& script)
{
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // A child that kept its copy of in[1] would never see the end of its input.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(node.c_str(), node.c_str(), script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return;
    }
    // For the whole process: a write to an ended child now fails instead of killing the tests.
    std::signal(SIGPIPE, SIG_IGN);
    m_pid = pid;
    m_toChild = in[1];
    m_fromChild = out[0];
}

NodeRunner::~NodeRunner()
{
    if (m_pid <= 0) return;
    close(m_toChild);
    close(m_fromChild);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

std::string NodeRunner::Ask(const std::string& line)
{
    if (m_pid <= 0) return "";
    std::string request = line + "\n";
    for (size_t done = 0; done < request.size();) {
        ssize_t n = write(m_toChild, request.data() + done, request.size() - done);
        if (n <= 0) return "";
        done += static_cast<size_t>(n);
    }
    // An answer may come in pieces; bytes after its line break wait in m_buffer.
    for (;;) {
        size_t eol = m_buffer.find('\n');
        if (eol != std::string::npos) {
            std::string answer = m_buffer.substr(0, eol);
            m_buffer.erase(0, eol + 1);
            return answer;
        }
        char chunk[4096];
        ssize_t n = read(m_fromChild, chunk, sizeof chunk);
        if (n <= 0) return "";
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}


}  // namespace difftest
