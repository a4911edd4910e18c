/*
 * Maps tree items to file paths below an export folder and opens the folders on the way. A name is
 * escaped into one segment, CExportNames numbers siblings that agree and collects the segments
 * from the root down, and CExportFolder makes and opens the folders for them. OpenFolders comes
 * before FilePath, because a long path is reached through the descriptor it returned. The text
 * functions need no file access, while the folder functions work relative to an open descriptor.
 */
#include "ExportPaths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "FilePaths.h"
#include "ResourceTreeItems.h"

namespace {

constexpr const char* kEmptyNameSegment = "~empty";
constexpr const char* kCutMark = "~h";
constexpr std::size_t kHashDigits = 16;

bool IsNavigatingSegment(std::string_view segment)
{
    return segment.empty() || segment == "." || segment == "..";
}

// A lone "/" keeps its slash, so the root folder does not turn into an empty string.
std::string_view WithoutTrailingSlashes(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder;
}

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character of two or more bytes at i; 0 when the
// bytes there are no such character.
std::size_t MultiByteLength(std::string_view s, std::size_t i)
{
    // Each test below compares left with the needed length before it calls at, so a character cut
    // off by the end of the name is never read past.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = at(0);
    const std::size_t left = s.size() - i;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The second byte has a narrower range after two lead bytes: E0 needs at least A0, which
        // rules out overlong forms, and ED at most 9F, which rules out the surrogates U+D800 to
        // U+DFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return left >= 3 && IsContinuation(at(1), low, high) && IsContinuation(at(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs at least 90, again against overlong forms, and F4 at most 8F, so that nothing
        // above U+10FFFF passes.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && IsContinuation(at(1), low, high) && IsContinuation(at(2)) && IsContinuation(at(3)) ? 4 : 0;
    }
    return 0;
}

// '%' and '~' are escaped because they introduce escapes and marks; left alone, a name could
// imitate another name's result. '/' would split the segment. Escaping a leading '.' is enough to
// stop "." and "..": the latter becomes "%2E.".
bool IsEscapedAscii(char c, bool first)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '%' || c == '~' || c == '/' || c == '\\' || (first && c == '.');
}

void AppendEscape(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

uint64_t HashName(std::string_view name)
{
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace

std::string EscapeExportName(std::string_view name)
{
    if (name.empty())
        return kEmptyNameSegment;
    std::string out;
    // Where each escape or character ends, to cut a long result between two of them.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        std::size_t length = 1;
        if (byte < 0x80) {
            // For example "a/b" becomes "a%2Fb".
            if (IsEscapedAscii(name[i], i == 0))
                AppendEscape(out, byte);
            else
                out += name[i];
        } else if ((length = MultiByteLength(name, i)) > 0) {
            out.append(name.substr(i, length));
        } else {
            // MultiByteLength answered 0, so only this one byte is escaped and the scan resumes at
            // the next, which may start a valid character.
            length = 1;
            AppendEscape(out, byte);
        }
        i += length;
        ends.push_back(out.size());
    }
    if (out.size() <= kMaxExportSegmentBytes)
        return out;
    // This leaves 200 - 2 - 16 = 182 bytes for the readable part. A name of 100 three-byte
    // characters escapes to 300 bytes; the last end that fits is 180, so the result has 198 bytes.
    const std::size_t room = kMaxExportSegmentBytes - std::char_traits<char>::length(kCutMark) - kHashDigits;
    std::size_t cut = 0;
    for (const std::size_t end : ends) {
        if (end > room)
            break;
        cut = end;
    }
    char hash[kHashDigits + 1];
    // The hash is taken over the original name, not the cut text, so long names that share their
    // first 182 bytes still differ.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashName(name)));
    return out.substr(0, cut) + kCutMark + hash;
}

std::vector<std::string> CExportNames::SegmentsOf(const ResourceTreeItem::CTreeItem& item)
{
    std::vector<std::string> segments;
    // The walk goes upwards and stops at the item without a parent, so the root adds no segment;
    // the list is reversed on return.
    for (const ResourceTreeItem::CTreeItem* at = &item; at->GetParent() != nullptr; at = at->GetParent())
        segments.push_back(SegmentOf(*at));
    return {segments.rbegin(), segments.rend()};
}

// The item must have a parent, which the loop in SegmentsOf ensures. Results are kept by node
// address, so the tree has to stay unchanged while this object is in use. The returned reference
// survives later insertions, as an unordered_map does not move its elements.
const std::string& CExportNames::SegmentOf(const ResourceTreeItem::CTreeItem& item)
{
    auto found = m_segments.find(&item);
    if (found != m_segments.end())
        return found->second;
    // The first time one child is asked for: every child of its parent, in tree order.
    std::unordered_map<std::string, int> seen;
    for (const auto& child : item.GetParent()->GetChildren()) {
        std::string segment = EscapeExportName(child->GetText());
        // Counting is by escaped segment: three children named "icon" get "icon", "icon~2" and
        // "icon~3". Doing all siblings at once makes the numbers independent of which one is asked
        // for first.
        const int number = ++seen[segment];
        // An escaped name never ends in '~' and digits, so a numbered one meets no other.
        if (number > 1)
            segment += "~" + std::to_string(number);
        m_segments[child.get()] = std::move(segment);
    }
    return m_segments[&item];
}

std::string JoinExportPath(std::string_view folder, const std::vector<std::string>& segments)
{
    folder = WithoutTrailingSlashes(folder);
    std::string path(folder);
    for (const std::string& segment : segments) {
        // The check avoids a double slash when the folder is "/".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += segment;
    }
    return path;
}

bool IsInsideFolder(std::string_view folder, std::string_view path)
{
    folder = WithoutTrailingSlashes(folder);
    if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder)
        return false;
    std::string_view rest = path.substr(folder.size());
    if (folder != "/") {
        // A matching prefix is not enough: "/outer/a" begins with "/out" but is not inside it.
        if (rest.front() != '/')
            return false;
        rest.remove_prefix(1);
    }
    while (true) {
        const size_t slash = rest.find('/');
        // Without a further slash, substr takes the whole remainder. A trailing slash leaves an
        // empty last segment, so "/out/a/" is refused, as is "/out/a/../b".
        if (IsNavigatingSegment(rest.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

// The descriptor is opened from m_path, not from the moved parameter; this relies on m_path being
// declared before m_fd.
CExportFolder::CExportFolder(std::string path)
    : m_path(std::move(path)), m_fd(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

UniqueFd CExportFolder::OpenFolders(const std::vector<std::string>& segments, std::size_t count) const
{
    if (!m_fd.IsOpen() || count > segments.size())
        return UniqueFd();
    // A duplicate is walked down and handed out, so m_fd stays open for the next item, and count 0
    // also yields a descriptor of the caller's own.
    UniqueFd current(fcntl(m_fd.Get(), F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && current.IsOpen(); ++i) {
        const char* name = segments[i].c_str();
        if (IsNavigatingSegment(segments[i]) || segments[i].find('/') != std::string::npos)
            return UniqueFd();
        // An existing entry is accepted here whatever it is; the openat below then refuses it
        // unless it is a real folder.
        if (mkdirat(current.Get(), name, 0777) != 0 && errno != EEXIST)
            return UniqueFd();
        // openat runs before the assignment replaces the descriptor it starts from. If it fails,
        // the loop ends and the closed result is returned.
        current = UniqueFd(openat(current.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

std::string CExportFolder::FilePath(const UniqueFd& folder, const std::vector<std::string>& segments) const
{
    std::string joined = JoinExportPath(m_path, segments);
    if (joined.size() <= kMaxPathChars || segments.empty() || !folder.IsOpen())
        return joined;
    // With descriptor 7 and the last segment "icon" this gives "/proc/self/fd/7/icon", which stays
    // short however deep the folder is.
    return "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + segments.back();
}
