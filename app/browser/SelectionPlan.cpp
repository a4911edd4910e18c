/*
 * Turns a selected tree node into a SelectionPlan without touching any window. PlanSelection picks
 * a planner by the node's class and type, and the planner fills in the information, the
 * highlighted tag and the centre from the parsed movie. Script nodes know only the address of
 * their code, so FindTagHolding searches the movie for the tag whose raw bytes contain it.
 * TagByteRange then turns such a tag into offsets within the file image. The plan holds plain
 * pointers into the tree and the movie, so it must not outlive either.
 */
#include "SelectionPlan.h"

#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "ResourceTreeItems.h"
#include "SWFBinaryCode.h"
#include "SWFMovieData.h"
#include "SWFTags.h"

namespace rwbrowser {

using namespace ResourceTreeItem;

namespace {

// True when the address lies in the tag's raw bytes, the end excluded: a tag of 20 bytes at offset
// 100 holds 100 to 119. A tag without raw bytes or with no positive length holds nothing.
bool Holds(const TagBase* tag, const unsigned char* address)
{
    if (tag == nullptr || tag->GetRawTag() == nullptr || tag->GetTotalLength() <= 0)
        return false;
    const unsigned char* begin = tag->GetRawTag();
    return address >= begin && address < begin + tag->GetTotalLength();
}

// Tests the clip's init action first, then goes frame by frame, with the action tags before the
// display list tags. The first tag that holds the address wins.
TagBase* FindInClip(const SWFMovieData::CMovieClip* clip, const unsigned char* address)
{
    if (clip == nullptr)
        return nullptr;
    if (Holds(static_cast<const TagBase*>(clip->initActionTag), address))
        return static_cast<TagBase*>(clip->initActionTag);
    for (const SWFMovieData::CFrameTagContext* frame : clip->frames) {
        if (frame == nullptr)
            continue;
        for (TagBase* tag : frame->actionTags)
            if (Holds(tag, address))
                return tag;
        for (TagBase* tag : frame->displayListTags)
            if (Holds(tag, address))
                return tag;
    }
    return nullptr;
}

// Index 0 stands for the main movie, whose timeline is the first scene. Other indices are looked
// up among the symbols, and the cast gives null for a symbol that is not a clip.
SWFMovieData::CMovieClip* TimelineAt(SWFMovieData::CMovie* movie, int timelineIndex)
{
    if (movie == nullptr)
        return nullptr;
    if (timelineIndex == 0)
        return movie->scenes.empty() ? nullptr : movie->scenes.front();
    return dynamic_cast<SWFMovieData::CMovieClip*>(SymbolAtIndex(movie->property, timelineIndex));
}

// Frame numbers count from 1, so frame 3 is read from frames[2]. A number outside the timeline
// gives null, which clears the highlight.
TagBase* FrameTag(const SWFMovieData::CMovieClip* clip, int frame)
{
    if (clip == nullptr || frame < 1 || static_cast<size_t>(frame) > clip->frames.size())
        return nullptr;
    const SWFMovieData::CFrameTagContext* record = clip->frames[static_cast<size_t>(frame) - 1];
    return record != nullptr ? record->closingTag : nullptr;
}

void ShowWholeMovie(SelectionPlan& plan)
{
    plan.centre = CentreKind::kWholeMovie;
}

// A folder shows the whole movie even before one is parsed. Without a movie the information pane
// is left as it is, except for the unknown tags folder, which clears it in both cases.
void PlanFolder(SelectionPlan& plan, const CFolderItem& folder, SWFMovieData::CMovie* movie)
{
    plan.folder = &folder;
    plan.highlight = nullptr;
    ShowWholeMovie(plan);
    switch (folder.GetFolderKind()) {
    case FolderKind::kFrames:
        plan.info = movie != nullptr ? InfoKind::kClear : InfoKind::kUnchanged;
        break;
    case FolderKind::kScripts:
        plan.info = movie != nullptr ? InfoKind::kActionFolder : InfoKind::kUnchanged;
        break;
    case FolderKind::kUnknownTags:
        plan.info = InfoKind::kClear;
        break;
    default:
        plan.info = movie != nullptr ? InfoKind::kFolder : InfoKind::kUnchanged;
        break;
    }
}

void PlanCharacter(SelectionPlan& plan, const CCharacterItem& node, SWFMovieData::CMovie* movie)
{
    SWFMovieData::CSymbol* symbol = movie != nullptr ? SymbolAtIndex(movie->property, node.GetCharacterIndex()) : nullptr;
    // Returning here leaves the centre at kNothing, which PlanSelection reads as a plan that is
    // not shown. PlanFrame relies on the same when it finds no timeline.
    if (symbol == nullptr)
        return;
    plan.info = InfoKind::kCharacter;
    plan.character = symbol;
    plan.highlight = symbol->definingTag;
    plan.centre = CentreKind::kCharacter;
    plan.characterIndex = node.GetCharacterIndex();
    plan.sound = symbol->GetType() == static_cast<int>(SymbolKind::kSound);
    if (symbol->GetType() == static_cast<int>(SymbolKind::kMovieClip))
        plan.target = kPreviewTarget;
}

void PlanFrame(SelectionPlan& plan, const CFrameItem& node, SWFMovieData::CMovie* movie)
{
    SWFMovieData::CMovieClip* clip = TimelineAt(movie, node.GetTimelineIndex());
    if (clip == nullptr)
        return;
    plan.info = InfoKind::kFrame;
    plan.clip = clip;
    plan.frame = node.GetFrame();
    plan.highlight = FrameTag(clip, node.GetFrame());
    plan.centre = CentreKind::kFrame;
    plan.characterIndex = node.GetTimelineIndex();
    plan.frameNumber = node.GetFrame();
    // The main timeline plays as the movie itself, so only the frames of other timelines need a
    // clip to be previewed in.
    if (node.GetTimelineIndex() != 0)
        plan.target = kPreviewTarget;
}

void PlanScript(SelectionPlan& plan, CScriptItem& node, SWFMovieData::CMovie* movie)
{
    // Set before anything is looked up, so the script's text is shown even if its timeline or tag
    // cannot be found.
    plan.centre = CentreKind::kScript;
    plan.script = &node;
    switch (node.GetType()) {
    case ItemType::kScripts: {
        auto* clip = static_cast<CScriptsItem&>(node).GetTimeline();
        // A sprite's timeline is a character with a defining tag to describe and highlight. Any
        // other timeline, or none, leaves the pane empty.
        if (clip != nullptr && clip->spriteFlag != 0) {
            plan.info = InfoKind::kCharacter;
            plan.character = clip;
            plan.highlight = clip->definingTag;
        } else {
            plan.info = InfoKind::kClear;
        }
        break;
    }
    case ItemType::kFrameScripts: {
        // The node itself knows only its frame number; the timeline comes from the scripts node
        // above it. With another kind of parent the clip stays null, and so does the highlight.
        auto* list = dynamic_cast<CScriptsItem*>(node.GetParent());
        SWFMovieData::CMovieClip* clip = list != nullptr ? list->GetTimeline() : nullptr;
        const int frame = static_cast<CFrameScriptsItem&>(node).GetFrame();
        plan.info = InfoKind::kFrame;
        plan.clip = clip;
        plan.frame = frame;
        plan.highlight = FrameTag(clip, frame);
        break;
    }
    case ItemType::kInitClipAction: {
        auto* clip = static_cast<CScriptsItem&>(node).GetTimeline();
        plan.info = InfoKind::kTag;
        plan.tag = clip != nullptr ? static_cast<TagBase*>(clip->initActionTag) : nullptr;
        plan.highlight = plan.tag;
        break;
    }
    case ItemType::kDoAction:
    case ItemType::kClipAction:
    case ItemType::kButtonAction:
    case ItemType::kDoABC: {
        SWF_BinaryCode code;
        plan.info = InfoKind::kTag;
        // The code block points into the raw bytes of the tag it came from, so its address is
        // enough to find that tag. If there is no byte code the tag stays null and nothing is
        // highlighted.
        if (node.GetByteCode(&code))
            plan.tag = FindTagHolding(movie, code.m_data);
        plan.highlight = plan.tag;
        code.m_data = nullptr;  // a view into the model, never freed here
        break;
    }
    default:
        plan.info = InfoKind::kClear;
        break;
    }
}

}  // namespace

// Searches the ABC tags first, then the scenes, then the symbols, and returns the first tag that
// holds the address. A symbol's defining tag is tested before the tags in its frames, so it wins
// where both ranges contain the address.
TagBase* FindTagHolding(const SWFMovieData::CMovie* movie, const unsigned char* address)
{
    if (movie == nullptr || address == nullptr)
        return nullptr;
    if (Holds(static_cast<const TagBase*>(movie->doABC), address))
        return static_cast<TagBase*>(movie->doABC);
    for (const SWFMovieData::CMovie::AbcBlockNote& block : movie->AbcBlocks())
        if (Holds(block.tag, address))
            return block.tag;
    for (const SWFMovieData::CMovieClip* scene : movie->scenes)
        if (TagBase* tag = FindInClip(scene, address))
            return tag;
    if (movie->property == nullptr)
        return nullptr;
    for (const SWFMovieData::CSymbol* symbol : movie->property->symbols) {
        if (symbol == nullptr)
            continue;
        if (Holds(symbol->definingTag, address))
            return symbol->definingTag;
        if (TagBase* tag = FindInClip(dynamic_cast<const SWFMovieData::CMovieClip*>(symbol), address))
            return tag;
    }
    return nullptr;
}

std::pair<long, long> TagByteRange(const TagBase* tag, const SWFMovieData::CMovie* movie)
{
    const std::pair<long, long> none{-1, -1};
    if (tag == nullptr || movie == nullptr || tag->GetRawTag() == nullptr)
        return none;
    // The image and its length are chosen by the same test, so that they belong to the same
    // buffer.
    const unsigned char* image = movie->GetImage() != nullptr ? movie->GetImage() : movie->fileImage;
    const long length = movie->GetImage() != nullptr ? movie->GetImageLength() : movie->fileImageLength;
    if (image == nullptr || tag->GetRawTag() < image || tag->GetRawTag() >= image + length)
        return none;
    const long start = static_cast<long>(tag->GetRawTag() - image);
    const long end = start + tag->GetTotalLength();
    // A tag that starts inside the image but runs past its end has no range at all. In an image of
    // 1000 bytes, a tag at 990 gives {990, 1000} if it is 10 bytes long and {-1, -1} if it is 20.
    return end <= length ? std::pair<long, long>{start, end} : none;
}

SelectionPlan PlanSelection(CTreeItem* node, SWFMovieData::CMovie* movie)
{
    SelectionPlan plan;
    if (node == nullptr)
        return plan;
    // Folders, characters and frames must match in both class and type. Scripts are told by class
    // alone, because several item types share that class and PlanScript separates them.
    if (auto* folder = dynamic_cast<CFolderItem*>(node); folder != nullptr && node->GetType() == ItemType::kFolder)
        PlanFolder(plan, *folder, movie);
    else if (auto* character = dynamic_cast<CCharacterItem*>(node); character != nullptr &&
                                                                      node->GetType() == ItemType::kCharacter)
        PlanCharacter(plan, *character, movie);
    else if (auto* frame = dynamic_cast<CFrameItem*>(node); frame != nullptr && node->GetType() == ItemType::kFrame)
        PlanFrame(plan, *frame, movie);
    else if (auto* script = dynamic_cast<CScriptItem*>(node))
        PlanScript(plan, *script, movie);
    else if (auto* missing = dynamic_cast<CMissTagItem*>(node)) {
        plan.info = InfoKind::kTag;
        plan.tag = missing->GetTag();
        plan.highlight = plan.tag;
        plan.centre = CentreKind::kWholeMovie;
    }
    // A planner that gave up, or a node that fitted no branch, has left the centre at kNothing.
    plan.shown = plan.centre != CentreKind::kNothing;
    return plan;
}

}  // namespace rwbrowser
