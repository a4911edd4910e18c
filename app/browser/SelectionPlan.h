// What selecting a node of the resource tree shows: the information pane's description,
// the bytes highlighted in the hex view, and the centre of the window (the whole movie,
// one character's preview, one frame of a timeline, or a script's text). Worked out from
// the node and the parsed movie alone, so that the window only carries it out.
#pragma once

#include <string>
#include <utility>

class TagBase;
namespace SWFMovieData {
class CMovie;
class CMovieClip;
class CSymbol;
}
namespace ResourceTreeItem {
class CFolderItem;
class CScriptItem;
class CTreeItem;
}

namespace rwbrowser {

// What the information pane's general list shows.
enum class InfoKind {
    kUnchanged,
    kClear,
    kFolder,        // the folder node with the movie
    kActionFolder,  // the scripts folder's summary of the movie
    kCharacter,     // character
    kFrame,         // clip and frame
    kTag,           // tag
};

// What the centre of the window shows.
enum class CentreKind {
    kNothing,
    kWholeMovie,
    kCharacter,  // characterIndex, target; sound for a sound
    kFrame,      // frame frameNumber of timeline characterIndex (0: the main movie), target
    kScript,     // script's text
};

struct SelectionPlan {
    bool shown = false;  // false: the node was not of its type's class; nothing changes
    InfoKind info = InfoKind::kUnchanged;
    const ResourceTreeItem::CFolderItem* folder = nullptr;
    SWFMovieData::CSymbol* character = nullptr;
    SWFMovieData::CMovieClip* clip = nullptr;
    int frame = 0;
    TagBase* tag = nullptr;        // the tag described
    TagBase* highlight = nullptr;  // the tag whose bytes are highlighted; null clears
    CentreKind centre = CentreKind::kNothing;
    int characterIndex = 0;
    int frameNumber = 0;
    std::string target;  // the clip a preview plays in: "_root.preview_mc" for sprites
    bool sound = false;
    ResourceTreeItem::CScriptItem* script = nullptr;
};

// The clip every sprite preview places its sprite in.
inline constexpr const char* kPreviewTarget = "_root.preview_mc";

// movie may be null (not parsed yet).
SelectionPlan PlanSelection(ResourceTreeItem::CTreeItem* node, SWFMovieData::CMovie* movie);

// The bytes of tag inside the movie's file image, as [start, end) offsets; {-1, -1} when
// the tag is null or lies outside the image.
std::pair<long, long> TagByteRange(const TagBase* tag, const SWFMovieData::CMovie* movie);

// The tag whose bytes hold the given address (a script's code block), or null.
TagBase* FindTagHolding(const SWFMovieData::CMovie* movie, const unsigned char* address);

}  // namespace rwbrowser
