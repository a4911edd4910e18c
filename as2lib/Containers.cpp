#include "Containers.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "ActionCodes.h"

namespace quillon {

// ---- CByteStream ----------------------------------------------------------------------

// The run offset is a counter that hostile record sizes could push past the int range;
// it saturates instead.
void CByteStream::AddRunOffset(long long n) {
    if (!m_runOffset) return;
    constexpr long long kLimit = 1ll << 30;
    // The sum is formed in 64 bits, so it cannot overflow before the clamp. At 1073741820, adding
    // 100 gives 1073741824 (2^30), and further additions stay there.
    long long v = static_cast<long long>(*m_runOffset) + n;
    *m_runOffset = static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

void CByteStream::InitInput(const uint8_t* bytes, int length, int ownership, int* runOffset) {
    m_in = bytes;
    m_runOffset = runOffset;
    // Null bytes or a length of zero or less give capacity 0, so Read finds nothing left and never
    // touches the pointer.
    m_capacity = (bytes && length > 0) ? length : 0;
    m_pos = 0;
    m_ownership = ownership;
    m_out.clear();
}

void CByteStream::InitOutput(int ownership) {
    m_in = nullptr;
    m_runOffset = nullptr;
    m_capacity = 0;
    m_pos = 0;
    m_ownership = ownership;
    m_out.clear();
}

bool CByteStream::Allocate(int size) {
    if (size < 0) return false;
    m_out.clear();
    m_out.reserve(static_cast<size_t>(size) + 10);
    m_capacity = size;
    m_pos = 0;
    return true;
}

int CByteStream::Read(void* dest, int size, int count) {
    long long want = static_cast<long long>(size) * count;
    // An empty request returns before the run offset moves; the offset changes only for positive
    // sizes and counts.
    if (size <= 0 || count <= 0) return 0;
    // Moved before the bounds checks, so a read that fails still advances the run by the full
    // amount asked for.
    AddRunOffset(want);
    if (m_pos > m_capacity) return 0;  // already one past the end
    long long left = m_capacity - m_pos;
    if (want <= left) {
        if (dest) std::memcpy(dest, m_in + m_pos, static_cast<size_t>(want));
        m_pos += static_cast<int>(want);
        return static_cast<int>(want);
    }
    if (left > 0 && dest) std::memcpy(dest, m_in + m_pos, static_cast<size_t>(left));
    // One past the end marks a failed read, while a read that exactly uses up the bytes stops at
    // capacity. With capacity 10 and cursor 8, reading 4 copies 2 bytes, leaves the cursor at 11
    // and returns 0.
    m_pos = m_capacity + 1;
    return 0;
}

int CByteStream::Skip(int n, int mode) {
    // Any other mode moves nothing. The return value is the requested n in both cases, even when
    // the clamp shortens the move.
    if (mode != 1) return n;
    AddRunOffset(n);
    long long pos = static_cast<long long>(m_pos) + n;
    if (m_in) {
        pos = std::clamp<long long>(pos, 0, m_capacity);
        m_pos = static_cast<int>(pos);
    } else {
        // Output stream: moving back cuts the text.
        pos = std::clamp<long long>(pos, 0, static_cast<long long>(m_out.size()));
        m_out.resize(static_cast<size_t>(pos));
        m_pos = static_cast<int>(pos);
    }
    return n;
}

void CByteStream::Advance(int n) {
    // The one-past-the-end mark is pulled back to capacity first, so it does not count as a byte.
    // With capacity 10 and cursor 11, Advance(-1) lands on 9, whereas Skip(-1, 1) lands on 10.
    long long pos = static_cast<long long>(std::min(m_pos, m_capacity)) + n;
    m_pos = static_cast<int>(std::clamp<long long>(pos, 0, m_capacity));
}

bool CByteStream::Append(const void* bytes, int length) {
    // Nothing to write and a discarding stream both count as success; false is kept for text that
    // would grow too large.
    if (length <= 0 || !bytes || m_discard) return true;
    long long used = static_cast<long long>(m_out.size());
    if (used + length >= m_capacity) {
        // Capacity grows in steps of 1024 and ends above the text length. With capacity 100, 90
        // bytes used and 20 more, grow is 1034 / 1024 = 1 and the capacity becomes 1124.
        long long grow = (used + length - m_capacity + 1024) / 1024;
        if (grow < 1) grow = 1;
        long long cap = m_capacity + grow * 1024;
        // Refused before anything changes, so the text and capacity stay as they were and the new
        // capacity fits an int.
        if (cap > (1ll << 31) - 2048) return false;
        m_capacity = static_cast<int>(cap);
    }
    m_out.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
    m_pos = static_cast<int>(m_out.size());
    return true;
}

void CByteStream::Truncate(int length) {
    if (length < 0) length = 0;
    if (static_cast<size_t>(length) < m_out.size()) m_out.resize(static_cast<size_t>(length));
    m_pos = static_cast<int>(m_out.size());
}

bool CByteStream::EndsWith(std::string_view tail) const {
    // The size test comes first because the subtraction would wrap for a tail longer than the
    // text.
    return m_out.size() >= tail.size() && std::string_view(m_out).substr(m_out.size() - tail.size()) == tail;
}

void CByteStream::Release() {
    if (m_ownership != 1) {
        // Swapping with an empty string gives the buffer back, which clear() need not do.
        std::string().swap(m_out);
    }
    m_in = nullptr;
    m_capacity = 0;
    m_pos = 0;
}

// ---- CConstantPool --------------------------------------------------------------------

void CConstantPool::AppendEntryAt(int index, std::string_view text, int value, uint8_t flag) {
    m_nodes.push_back(Node{index, value, flag, std::string(text)});
    // emplace leaves an existing key alone, which is what makes the first node with an index win.
    // Positions are stored rather than pointers because push_back may move the nodes.
    m_first.emplace(index, m_nodes.size() - 1);
    ++m_count;
}

const CConstantPool::Node* CConstantPool::Find(int index) const {
    auto it = m_first.find(index);
    return it == m_first.end() ? nullptr : &m_nodes[it->second];
}

CConstantPool::Node* CConstantPool::Find(int index) {
    auto it = m_first.find(index);
    return it == m_first.end() ? nullptr : &m_nodes[it->second];
}

void CConstantPool::SetText(int index, std::string_view text) {
    // The found node is written before the append, since the append may reallocate the list and
    // leave the pointer dangling.
    if (Node* n = Find(index)) n->text = std::string(text);
    AppendAt(index, text);
}

void CConstantPool::SetEntry(int index, std::string_view text, int value, uint8_t flag) {
    if (Node* n = Find(index)) {
        n->text = std::string(text);
        n->value = value;
        n->flag = flag;
    }
    AppendEntryAt(index, text, value, flag);
}

void CConstantPool::SetFlag(int index, uint8_t flag) {
    if (Node* n = Find(index)) n->flag = flag;
}

bool CConstantPool::GetText(int index, std::string& out) const {
    const Node* n = Find(index);
    if (!n) return false;
    out = n->text;
    return true;
}

int CConstantPool::GetValue(int index) const {
    const Node* n = Find(index);
    // An absent index and a node appended without a value both give -1, so a caller can't tell
    // them apart here.
    return n ? n->value : -1;
}

uint8_t CConstantPool::GetFlagOf(int index) const {
    const Node* n = Find(index);
    return n ? n->flag : 0;
}

uint8_t CConstantPool::GetFlag(std::string_view text) const {
    for (const Node& n : m_nodes)
        if (n.text == text) return n.flag;
    return 0;
}

bool CConstantPool::Contains(std::string_view text) const {
    for (const Node& n : m_nodes)
        if (n.text == text) return true;
    return false;
}

void CConstantPool::Reindex() {
    m_first.clear();
    // Walking from the front lets the earliest node claim an index. This must run after any change
    // that shifts node positions.
    for (size_t i = 0; i < m_nodes.size(); ++i) m_first.emplace(m_nodes[i].index, i);
}

void CConstantPool::RemoveDuplicates() {
    std::unordered_set<std::string> seen;
    std::vector<Node> kept;
    kept.reserve(m_nodes.size());
    for (Node& n : m_nodes) {
        // Only the text decides what is a duplicate; the first node keeps its own index, value and
        // flag. From (1,"a"), (2,"a"), (2,"b") the second goes, and after Reindex a lookup of 2
        // finds "b".
        if (seen.insert(n.text).second) {
            kept.push_back(std::move(n));
        } else {
            --m_count;
        }
    }
    m_nodes.swap(kept);
    Reindex();
}

void CConstantPool::CopyFrom(const CConstantPool& other) {
    // Clearing below would empty the source of a self-copy, so that case goes through a temporary.
    if (&other == this) {
        CConstantPool copy;
        copy.CopyFrom(other);
        *this = std::move(copy);
        return;
    }
    // Register lists are looked up by register number, so the copy keeps each node's
    // index; renumbering would give a nested body other registers than its parent.
    Clear();
    for (const Node& n : other.m_nodes) AppendEntryAt(n.index, n.text, n.value, n.flag);
}

void CConstantPool::Clear() {
    m_nodes.clear();
    m_first.clear();
    m_count = 0;
}

// ---- CTextStack -----------------------------------------------------------------------

void CTextStack::PushWithValue(std::string text, int value) {
    m_items.push_back(Item{std::move(text), value});
}

bool CTextStack::Pop(std::string& out) {
    if (m_items.empty()) return false;
    out = std::move(m_items.back().text);
    m_items.pop_back();
    return true;
}

void CTextStack::Drop() {
    if (!m_items.empty()) m_items.pop_back();
}

bool CTextStack::Top(std::string& out) const {
    if (m_items.empty()) return false;
    out = m_items.back().text;
    return true;
}

void CTextStack::CopyFrom(const CTextStack& other) {
    // Copying adds to what is here, so a self-copy doubles the stack: a, b becomes a, b, a, b. The
    // temporary avoids growing the vector while iterating over it.
    if (&other == this) {
        CTextStack copy;
        copy.CopyFrom(other);
        CopyFrom(copy);
        return;
    }
    m_items.reserve(m_items.size() + other.m_items.size());
    for (const Item& it : other.m_items) m_items.push_back(Item{it.text, -1});
}

// ---- CBlockEndStack -------------------------------------------------------------------

void CBlockEndStack::Push(int runOffset, int length, std::string_view text) {
    m_items.push_back(Item{runOffset, length, std::string(text.substr(0, 31))});
}

bool CBlockEndStack::Top(int& runOffset, int& length) const { return Below(0, runOffset, length); }

bool CBlockEndStack::Below(int depth, int& runOffset, int& length) const {
    if (depth < 0 || static_cast<size_t>(depth) >= m_items.size()) return false;
    // Depth counts down from the back: with three closers, depth 1 is element 1, the middle one.
    const Item& item = m_items[m_items.size() - 1 - static_cast<size_t>(depth)];
    runOffset = item.runOffset;
    length = item.length;
    return true;
}

void CBlockEndStack::Drop() {
    if (!m_items.empty()) m_items.pop_back();
}

bool CBlockEndStack::PopText(std::string& out) {
    if (m_items.empty()) return false;
    out = std::move(m_items.back().text);
    m_items.pop_back();
    return true;
}

void CBlockEndStack::ReplaceTop(int runOffset, int length, std::string_view text) {
    // Drop does nothing on an empty stack. Otherwise the number of closers stays the same, so
    // callers that indent once per closer need not adjust.
    Drop();
    Push(runOffset, length, text);
}

// ---- CLabelQueue ----------------------------------------------------------------------

void CLabelQueue::Append(int offset, int length, std::string_view text) {
    m_items.push_back(Item{offset, length, std::string(text)});
}

bool CLabelQueue::PopFront(std::string& out) {
    if (IsEmpty()) return false;
    out = std::move(m_items[m_head].text);
    ++m_head;
    // Popped labels stay in the vector ahead of m_head until the last one goes, so scans must
    // start at m_head, not at 0.
    if (m_head == m_items.size()) Clear();
    return true;
}

bool CLabelQueue::Front(int& offset, int& length) const {
    if (IsEmpty()) return false;
    offset = m_items[m_head].offset;
    length = m_items[m_head].length;
    return true;
}

bool CLabelQueue::LastText(std::string& out) const {
    if (IsEmpty()) {
        out.clear();  // the sentinel's text
        return false;
    }
    out = m_items.back().text;
    return true;
}

void CLabelQueue::SetLastText(std::string_view text) {
    if (!IsEmpty()) m_items.back().text = std::string(text);
}

bool CLabelQueue::LastPosition(int& position) const {
    if (IsEmpty()) return false;
    position = m_items.back().offset + m_items.back().length;
    return true;
}

bool CLabelQueue::PrefixTextAt(int position, std::string_view text) {
    for (size_t i = m_head; i < m_items.size(); ++i) {
        if (m_items[i].offset + m_items[i].length != position) continue;
        // Only the first label found there gets the text, so "case 1:" can become "default:"
        // followed by "case 1:".
        m_items[i].text.insert(0, text);
        return true;
    }
    return false;
}

void CLabelQueue::InsertAt(int position, std::string_view text) {
    size_t at = m_head;
    while (at < m_items.size() && m_items[at].offset + m_items[at].length <= position) ++at;
    // A new label goes behind those at the same position. With labels at 10, 20 and 20, position
    // 15 goes before the first 20 and position 20 goes last.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), Item{position, 0, std::string(text)});
}

void CLabelQueue::DropAt(int position) {
    const auto at = [position](const Item& item) { return item.offset + item.length == position; };
    m_items.erase(std::remove_if(m_items.begin() + static_cast<std::ptrdiff_t>(m_head), m_items.end(), at),
                  m_items.end());
}

void CLabelQueue::CopyFrom(const CLabelQueue& other) {
    // An empty source leaves this queue's labels in place instead of clearing them.
    if (other.IsEmpty() || &other == this) return;
    Clear();
    for (size_t i = other.m_head; i < other.m_items.size(); ++i) m_items.push_back(other.m_items[i]);
}

// ---- CActionNameList ------------------------------------------------------------------

const char* CActionNameList::NameOf(int code) { return ActionListingName(code); }

bool CActionNameList::IsListed(int code) { return NameOf(code) != nullptr; }

bool CActionNameList::GetName(int code, std::string& out) const {
    const char* name = NameOf(code);
    if (!name) return false;
    out = name;
    return true;
}

// ---- CJumpTarget ----------------------------------------------------------------------

void CJumpTarget::Update(int offset) {
    // Acts once, and only while exactly one offset is recorded; with none or several the record
    // stays undecided. For a recorded 40, Update(40) gives state 1 and keeps m_offset, while
    // Update(55) gives state 2 and stores 55.
    if (m_done || m_offsets.size() != 1) return;
    if (offset == m_offsets.front()) {
        m_state = 1;
    } else {
        m_state = 2;
        m_offset = offset;
    }
    m_done = 1;
}

}  // namespace quillon
