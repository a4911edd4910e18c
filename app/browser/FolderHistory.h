// The folders the explorer visited, with back and forward.
#pragma once

#include <string>
#include <vector>

namespace rwbrowser {

class CFolderHistory {
public:
    // Records a visit: nothing for an empty folder or the current one; otherwise the
    // entries after the current one are dropped and folder becomes the last.
    void Visit(const std::string& folder);
    bool CanGoBack() const { return m_position > 0; }
    bool CanGoForward() const { return m_position + 1 < m_entries.size(); }
    // The folder to show; empty when there is no step that way.
    std::string Back();
    std::string Forward();
    std::string Current() const { return m_entries.empty() ? std::string() : m_entries[m_position]; }

private:
    std::vector<std::string> m_entries;
    size_t m_position = 0;
};

}  // namespace rwbrowser
