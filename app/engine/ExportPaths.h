// Paths of extracted files. The export folder is the user's; every name below it comes
// from the movie (tree texts: labels, frame and instance names, ActionScript 3 package and
// class names) and is made harmless one segment at a time, so that a joined path always
// names something inside the export folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ResourceTreeItem {
class CTreeItem;
}

// One name from the movie as a single path segment: '/', '\\', NUL and other control
// characters become '_'; an empty name, "." and ".." become "_".
std::string SanitizeExportSegment(std::string_view name);

// The texts of the item and of its ancestors below the tree root, outermost first. The
// root's own text (the movie name) is not part of it; the root itself gives no segments.
std::vector<std::string> GetTreePathSegments(const ResourceTreeItem::CTreeItem* item);

// folder and the sanitised segments joined by '/' as they stand (nothing resolved).
// Empty when the result would be longer than kMaxPathChars or would not lie inside folder.
std::string MakeExportPath(std::string_view folder, const std::vector<std::string>& segments);

// True when path is folder followed by '/' and one or more segments, none of them empty,
// "." or "..", so that it names something inside folder by its text alone.
bool IsInsideFolder(std::string_view folder, std::string_view path);
