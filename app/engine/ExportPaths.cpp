#include "ExportPaths.h"

#include <algorithm>

#include "FilePaths.h"
#include "ResourceTreeItems.h"

namespace {

bool IsUnsafeCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

bool IsNavigatingSegment(std::string_view segment)
{
    return segment.empty() || segment == "." || segment == "..";
}

std::string_view WithoutTrailingSlashes(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder;
}

}  // namespace

std::string SanitizeExportSegment(std::string_view name)
{
    if (IsNavigatingSegment(name))
        return "_";
    std::string segment(name);
    std::replace_if(segment.begin(), segment.end(), IsUnsafeCharacter, '_');
    return segment;
}

std::vector<std::string> GetTreePathSegments(const ResourceTreeItem::CTreeItem* item)
{
    std::vector<std::string> segments;
    for (const ResourceTreeItem::CTreeItem* at = item; at != nullptr && at->GetParent() != nullptr;
         at = at->GetParent())
        segments.push_back(at->GetText());
    std::reverse(segments.begin(), segments.end());
    return segments;
}

std::string MakeExportPath(std::string_view folder, const std::vector<std::string>& segments)
{
    folder = WithoutTrailingSlashes(folder);
    std::string path(folder);
    for (const std::string& segment : segments) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += SanitizeExportSegment(segment);
        if (path.size() > kMaxPathChars)
            return {};
    }
    if (!segments.empty() && !IsInsideFolder(folder, path))
        return {};
    return path;
}

bool IsInsideFolder(std::string_view folder, std::string_view path)
{
    folder = WithoutTrailingSlashes(folder);
    if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder)
        return false;
    std::string_view rest = path.substr(folder.size());
    if (folder != "/") {
        if (rest.front() != '/')
            return false;
        rest.remove_prefix(1);
    }
    while (true) {
        const size_t slash = rest.find('/');
        if (IsNavigatingSegment(rest.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}
