// Paths of extracted files. The export folder is the user's; every name below it comes
// from the movie (tree texts: labels, frame, instance and export names, ActionScript 3
// package and class names). One mapping turns each name into one path segment and never
// gives two different names the same segment; siblings whose names agree get numbered
// segments. So no two items share a file, no name leaves the export folder, and the
// folders are made and opened relative to the export folder's own descriptor, never
// through a symbolic link, whatever the length of the whole path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UniqueFd.h"

namespace ResourceTreeItem {
class CTreeItem;
}

// The longest segment the mapping makes, in bytes: a sibling number and an extension
// still fit in the 255 bytes a file name may have.
inline constexpr std::size_t kMaxExportSegmentBytes = 200;

// One name as one path segment. '%', '~', '/', '\\', control characters, DEL, bytes that
// are not part of a well-formed UTF-8 character and a leading '.' become "%XX" (the byte in
// upper-case hex); everything else stays. The empty name is "~empty". A longer result than
// kMaxExportSegmentBytes is cut on a character boundary and ends in "~h" and 16 hex digits
// of a hash of the whole name. Different names give different segments (cut ones up to
// their hash), and no segment holds a '~' other than these marks.
std::string EscapeExportName(std::string_view name);

// The path segments of the items of one tree, each parent's children worked out once.
class CExportNames {
public:
    // From the child of the root down to item, outermost first; none for the root. Each
    // is the item's escaped text, with "~2", "~3", ... for the second, third, ... child of
    // its parent whose text escapes to the same segment (in tree order).
    std::vector<std::string> SegmentsOf(const ResourceTreeItem::CTreeItem& item);

private:
    const std::string& SegmentOf(const ResourceTreeItem::CTreeItem& item);

    std::unordered_map<const ResourceTreeItem::CTreeItem*, std::string> m_segments;
};

// folder and the segments (already mapped) joined by '/' (no length limit).
std::string JoinExportPath(std::string_view folder, const std::vector<std::string>& segments);

// True when path is folder followed by '/' and one or more segments, none of them empty,
// "." or "..", so that it names something inside folder by its text alone.
bool IsInsideFolder(std::string_view folder, std::string_view path);

// The export folder of one run, opened once.
class CExportFolder {
public:
    explicit CExportFolder(std::string path);

    bool IsOpen() const { return m_fd.IsOpen(); }
    const std::string& Path() const { return m_path; }

    // Makes the missing folders of the first count segments below the export folder, one
    // by one relative to the one above, and opens the innermost (the export folder itself
    // for count 0). Closed when a folder cannot be made or opened, or a segment names
    // something other than a folder (a symbolic link included).
    UniqueFd OpenFolders(const std::vector<std::string>& segments, std::size_t count) const;

    // A path through which a writer reaches the last segment inside the folder that
    // OpenFolders opened for the others: the joined path while it is no longer than
    // kMaxPathChars, else the path of that folder's descriptor (/proc/self/fd/N) and the
    // last segment. Valid while the descriptor is open.
    std::string FilePath(const UniqueFd& folder, const std::vector<std::string>& segments) const;

private:
    std::string m_path;
    UniqueFd m_fd;
};
