// A Node.js process that answers one request line with one answer line (run_programs.js),
// kept running for all the programs of a test.
#pragma once

#include <string>
#include <sys/types.h>

namespace difftest {

class NodeRunner {
public:
    NodeRunner(const std::string& node, const std::string& script);
    ~NodeRunner();
    NodeRunner(const NodeRunner&) = delete;
    NodeRunner& operator=(const NodeRunner&) = delete;

    bool Running() const { return m_pid > 0; }
    // Sends one line (without its line break) and returns the answer line, or "" when the
    // process has gone.
    std::string Ask(const std::string& line);

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_buffer;
};

}  // namespace difftest
