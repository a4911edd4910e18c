// The nodes behind the items of the resource tree. A node says what its item stands for
// (a type code 1-13), points into the parsed movie without owning it, and keeps its own
// parent and child links and its text, so that a worker never needs the tree control.
// Script nodes compose their ActionScript text on first request and hand out the raw
// bytecode; the user interface and the extraction worker may ask the same node at the
// same time, so each node builds its text once, under its own lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptLibraries.h"

class CActionTagBase;
class CPlaceObjectTagBase;
class SWF_BinaryCode;
class TagBase;
namespace SWFMovieData {
class CBtn;
class CMovie;
class CMovieClip;
}

namespace ResourceTreeItem {

enum class ItemType : int {
    kFolder = 1,
    kCharacter = 2,
    kFrame = 3,
    kScripts = 4,
    kFrameScripts = 5,
    kInitClipAction = 6,
    kDoAction = 7,
    kClipAction = 8,
    kButtonAction = 9,
    kDoABC = 10,
    kAS3Package = 11,
    kAS3Class = 12,
    kMissTag = 13,
};

enum class FolderKind : int {
    kRoot = 1,
    kShapes = 2,
    kMorphShapes = 3,
    kPictures = 4,
    kFonts = 5,
    kTexts = 6,
    kSounds = 7,
    kVideos = 8,
    kSprites = 9,
    kButtons = 10,
    kFrames = 11,
    kScripts = 12,
    kUnknownTags = 13,
};

// The title of a folder kind ("Shape", "Sprite", ...); empty for the root.
std::string GetFolderTitle(FolderKind kind);

class CTreeItem {
public:
    virtual ~CTreeItem();
    CTreeItem(const CTreeItem&) = delete;
    CTreeItem& operator=(const CTreeItem&) = delete;

    virtual ItemType GetType() const = 0;

    // Takes the child, appends it after the existing ones and answers it.
    CTreeItem* AddChild(std::unique_ptr<CTreeItem> child);
    CTreeItem* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<CTreeItem>>& GetChildren() const { return m_children; }
    bool HasChildren() const { return !m_children.empty(); }

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }

protected:
    CTreeItem() = default;

private:
    CTreeItem* m_parent = nullptr;
    std::vector<std::unique_ptr<CTreeItem>> m_children;  // in tree order
    std::string m_text;                                   // the item's text in the tree
};

class CFolderItem : public CTreeItem {
public:
    explicit CFolderItem(FolderKind kind) : m_kind(kind) {}
    ItemType GetType() const override { return ItemType::kFolder; }
    FolderKind GetFolderKind() const { return m_kind; }

private:
    FolderKind m_kind;
};

class CCharacterItem : public CTreeItem {
public:
    explicit CCharacterItem(int characterIndex) : m_characterIndex(characterIndex) {}
    ItemType GetType() const override { return ItemType::kCharacter; }
    // The 1-based position of the character in the movie's symbol list.
    int GetCharacterIndex() const { return m_characterIndex; }

private:
    int m_characterIndex;
};

class CFrameItem : public CTreeItem {
public:
    CFrameItem(int timelineIndex, int frame) : m_timelineIndex(timelineIndex), m_frame(frame) {}
    ItemType GetType() const override { return ItemType::kFrame; }
    // 0 for the main movie, else the character index of the sprite.
    int GetTimelineIndex() const { return m_timelineIndex; }
    int GetFrame() const { return m_frame; }

private:
    int m_timelineIndex;
    int m_frame;
};

class CMissTagItem : public CTreeItem {
public:
    explicit CMissTagItem(TagBase* tag) : m_tag(tag) {}
    ItemType GetType() const override { return ItemType::kMissTag; }
    TagBase* GetTag() const { return m_tag; }

private:
    TagBase* m_tag;
};

// Base of the script nodes: the cached text and the code block.
class CScriptItem : public CTreeItem {
public:
    // The node's text, built on the first call that finds it empty; a copy.
    std::string GetScript();
    // Points the caller's record at the node's own code block (a view into the model,
    // never owned); false, the record untouched, for nodes without a block.
    virtual bool GetByteCode(SWF_BinaryCode* out) const;

protected:
    // Composes the node's text; called with the node's lock held. True when something was
    // decompiled or, for container nodes, when the node has children.
    virtual bool BuildScript(std::string& text);
    // Appends the texts of the children in tree order, each followed by separator.
    void AppendChildScripts(std::string& text, const char* separator) const;
    // For nodes whose text is known when they are made (from their constructor only).
    std::string& GetScriptCache() { return m_script; }

private:
    std::mutex m_lock;
    std::string m_script;
};

// The scripts of one timeline (a sprite or the main movie).
class CScriptsItem : public CScriptItem {
public:
    explicit CScriptsItem(SWFMovieData::CMovieClip* timeline) : m_timeline(timeline) {}
    ItemType GetType() const override { return ItemType::kScripts; }
    SWFMovieData::CMovieClip* GetTimeline() const { return m_timeline; }

protected:
    bool BuildScript(std::string& text) override;

private:
    SWFMovieData::CMovieClip* m_timeline;
};

// A sprite's DoInitAction code.
class CInitClipActionItem : public CScriptsItem {
public:
    CInitClipActionItem(SWFMovieData::CMovieClip* sprite, int swfVersion)
        : CScriptsItem(sprite), m_swfVersion(swfVersion)
    {
    }
    ItemType GetType() const override { return ItemType::kInitClipAction; }
    bool GetByteCode(SWF_BinaryCode* out) const override;

protected:
    bool BuildScript(std::string& text) override;

private:
    int m_swfVersion;
};

// The scripts of one frame.
class CFrameScriptsItem : public CScriptItem {
public:
    explicit CFrameScriptsItem(int frame) : m_frame(frame) {}
    ItemType GetType() const override { return ItemType::kFrameScripts; }
    int GetFrame() const { return m_frame; }

protected:
    bool BuildScript(std::string& text) override;

private:
    int m_frame;
};

class CDoActionItem : public CFrameScriptsItem {
public:
    CDoActionItem(int frame, CActionTagBase* tag, int swfVersion)
        : CFrameScriptsItem(frame), m_tag(tag), m_swfVersion(swfVersion)
    {
    }
    ItemType GetType() const override { return ItemType::kDoAction; }
    bool GetByteCode(SWF_BinaryCode* out) const override;

protected:
    bool BuildScript(std::string& text) override;

private:
    CActionTagBase* m_tag;
    int m_swfVersion;
};

class CClipActionItem : public CFrameScriptsItem {
public:
    CClipActionItem(int frame, CPlaceObjectTagBase* placement, int swfVersion)
        : CFrameScriptsItem(frame), m_placement(placement), m_swfVersion(swfVersion)
    {
    }
    ItemType GetType() const override { return ItemType::kClipAction; }
    bool GetByteCode(SWF_BinaryCode* out) const override;

protected:
    bool BuildScript(std::string& text) override;

private:
    CPlaceObjectTagBase* m_placement;
    int m_swfVersion;
};

class CButtonActionItem : public CScriptItem {
public:
    CButtonActionItem(SWFMovieData::CBtn* button, int swfVersion) : m_button(button), m_swfVersion(swfVersion) {}
    ItemType GetType() const override { return ItemType::kButtonAction; }
    bool GetByteCode(SWF_BinaryCode* out) const override;

protected:
    bool BuildScript(std::string& text) override;

private:
    SWFMovieData::CBtn* m_button;
    int m_swfVersion;
};

// Gathers the texts of the class and package children: classes first, then packages.
class CAS3ContainerItem : public CScriptItem {
protected:
    bool GatherClassesAndPackages(std::string& classes, std::string& packages) const;
};

// One ActionScript 3 code block of the movie ("ActionScript 3.0"): a DoABC tag (code 82)
// or a plain code block (code 72).
class CDoABCItem : public CAS3ContainerItem {
public:
    explicit CDoABCItem(TagBase* tag) : m_tag(tag) {}
    ItemType GetType() const override { return ItemType::kDoABC; }
    TagBase* GetTag() const { return m_tag; }
    // The whole tag body (for code 82: flags, name and block; for code 72: the block).
    bool GetByteCode(SWF_BinaryCode* out) const override;

protected:
    bool BuildScript(std::string& text) override;

private:
    TagBase* m_tag;
};

// One dotted part of a package name.
class CAS3PackageItem : public CAS3ContainerItem {
public:
    explicit CAS3PackageItem(std::string name) : m_name(std::move(name)) {}
    ItemType GetType() const override { return ItemType::kAS3Package; }
    const std::string& GetName() const { return m_name; }
    // The dotted name from the outermost package down to this one.
    std::string GetFullName() const;

protected:
    bool BuildScript(std::string& text) override;

private:
    std::string m_name;
};

// One class; its text is complete from construction.
class CAS3ClassItem : public CScriptItem {
public:
    CAS3ClassItem(const std::string& name, const std::string& source);
    ItemType GetType() const override { return ItemType::kAS3Class; }
    const std::string& GetName() const { return m_name; }
    // The whole DoABC block of the nearest DoABC ancestor.
    bool GetByteCode(SWF_BinaryCode* out) const override;

private:
    std::string m_name;
};

// Reads the classes of the DoABC node's tag through the ActionScript 3 library and adds a
// class node for each, in order, below its package path (package nodes are found or
// created part by part). Nothing is added when the library gives no classes.
void InsertAbcClasses(CDoABCItem& doAbc, const TagBase* tag);
// The same for classes already read.
void InsertAbcClasses(CDoABCItem& doAbc, const std::vector<AbcClassText>& classes);

// The classes of one code block, code 82 or 72, in the block's order; none for any other tag.
std::vector<AbcClassText> ReadAbcBlockClasses(const TagBase* tag);

// The classes of each code block of a movie, in the order of GetAbcBlocks.
using AbcClassLists = std::vector<std::vector<AbcClassText>>;

// One code block of the movie as the tree shows it.
struct AbcBlockEntry {
    TagBase* tag = nullptr;
    const SWFMovieData::CMovieClip* timeline = nullptr;  // null or a scene: the main movie
    int frame = 0;                                       // from 1; 0 when not known
};
// Every code block of the movie in the order read (main timeline and sprites); the
// movie's DoABC field alone for a movie that noted none.
std::vector<AbcBlockEntry> GetAbcBlocks(const SWFMovieData::CMovie& movie);
// The text of the block's node: "ActionScript 3.0" when the movie has one block; with
// several, each tells its number, where it was read and its name, e.g.
// "ActionScript 3.0 (block 2, frame 3, frame2)" or
// "ActionScript 3.0 (block 4, sprite 7 frame 1)".
std::string GetAbcBlockLabel(const std::vector<AbcBlockEntry>& blocks, size_t index);

}  // namespace ResourceTreeItem
