/*
 * Keeps the visited folders in one vector with an index on the current one: after A, B, C and two
 * Back calls, visiting D leaves A, D with the index at 1.
 */
#include "FolderHistory.h"

namespace rwbrowser {

void CFolderHistory::Visit(const std::string& folder)
{
    if (folder.empty() || (!m_entries.empty() && m_entries[m_position] == folder))
        return;
    if (!m_entries.empty())
        m_entries.resize(m_position + 1);
    m_entries.push_back(folder);
    m_position = m_entries.size() - 1;
}

std::string CFolderHistory::Back()
{
    if (!CanGoBack())
        return std::string();
    return m_entries[--m_position];
}

std::string CFolderHistory::Forward()
{
    if (!CanGoForward())
        return std::string();
    return m_entries[++m_position];
}

}  // namespace rwbrowser
