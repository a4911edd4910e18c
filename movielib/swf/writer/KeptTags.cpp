// Tags the movie keeps without a symbol or a timeline of their own: the file attributes,
// the ActionScript 3 code blocks with the class bindings of their symbols, and the
// movie-level facts that go with them. They are written from their source bytes; only
// the character ids inside a class binding or a binary-data definition follow the ids of
// the output.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "swf/codecs/KeptTagCodec.h"
#include "swf/writer/CharacterBuilder.h"

using SWFMovieData::CSymbol;

namespace {

// Facts about the whole movie: written once, in the first frame, in the order read.
bool IsMovieFact(int code)
{
    return code == kTagScriptLimits || code == kTagMetadata || code == kTagDefineSceneAndFrameLabelData ||
           IsDebuggerOrProductTag(code);
}

// Reads one variable-length unsigned number (at most five bytes); false past the end.
bool ReadEncodedU32(const unsigned char* body, size_t length, size_t& at, uint32_t& value)
{
    // Seven bits per byte, lowest group first, and the high bit says that another byte follows.
    // The bytes E5 8E 26 give 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485.
    value = 0;
    // The shifts are 0, 7, 14, 21 and 28. Of a fifth byte only the low four bits fit into the
    // 32-bit value, the rest drop out. A fifth byte that still has its high bit set ends the loop,
    // and the number is refused.
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= length)
            return false;
        const unsigned char byte = body[at++];
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// Moves at behind the string's terminating zero. Without a terminator inside the body it answers
// false and leaves at where it was.
bool SkipString(const unsigned char* body, size_t length, size_t& at)
{
    // The comparison comes first because length - at is unsigned: with at past the end it would
    // wrap to a huge search range.
    const void* end = at < length ? std::memchr(body + at, 0, length - at) : nullptr;
    if (end == nullptr)
        return false;
    at = static_cast<size_t>(static_cast<const unsigned char*>(end) - body) + 1;
    return true;
}

// Scene and label data whose counts match the entries the body holds: the scenes
// (offset, name), then the labels (frame, name), nothing after them.
bool SceneDataIsWhole(const TagBase* tag)
{
    const unsigned char* body = tag->GetBody();
    // A negative length counts as an empty body, on which the first count already fails to read.
    const size_t length = static_cast<size_t>(std::max(tag->GetLength(), 0));
    size_t at = 0;
    // Both tables have the same layout, a count and then a number with a string for each entry, so
    // one loop reads the two. The body 01 00 41 00 00 holds one scene at offset 0 named "A" and no
    // labels: at ends at 5, the length, and the data is whole.
    for (int table = 0; table < 2; ++table) {
        uint32_t count = 0;
        // An entry takes at least two bytes, so a count above the body's length cannot be true and
        // is refused before the entries are walked.
        if (!ReadEncodedU32(body, length, at, count) || count > length)
            return false;
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t number = 0;
            if (!ReadEncodedU32(body, length, at, number) || !SkipString(body, length, at))
                return false;
        }
    }
    return at == length;
}

// Definitions the model keeps no symbol for, written from their source bytes.
bool IsKeptDefinition(int code)
{
    // Code that handles these tags relies on the character id being the first two bytes of the
    // body.
    return code == kTagDefineBinaryData || code == kTagDefineFont4;
}

// Low byte first: 34 12 reads as 0x1234. The caller makes sure that two bytes are there.
uint16_t ReadU16(const unsigned char* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void PutU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

// Appends the whole tag unchanged, so any id inside stays as read. Tags whose ids must follow the
// output go through the writers that rebuild the body instead. A tag whose bytes are no longer in
// the file image adds nothing and answers 0.
int CCharacterBuilder::CopyKeptTag(const TagBase* tag, BufManager* buffers)
{
    if (!IsLiveTag(tag))
        return 0;
    buffers->Append(tag->GetRawTag(), tag->GetTotalLength(), 0);
    return tag->GetTotalLength();
}

bool CCharacterBuilder::HasFileAttributes() const
{
    if (m_movie == nullptr)
        return false;
    // The same test as in WriteFileAttributes, liveness included, so that a true answer here means
    // that the other call finds a tag to write.
    for (const TagBase* tag : m_movie->unknownTags)
        if (tag != nullptr && tag->GetCode() == kTagFileAttributes && IsLiveTag(tag))
            return true;
    return false;
}

int CCharacterBuilder::WriteFileAttributes(BufManager* buffers)
{
    if (m_movie == nullptr)
        return 0;
    // The first live tag wins; further ones are not written.
    for (const TagBase* tag : m_movie->unknownTags)
        if (tag != nullptr && tag->GetCode() == kTagFileAttributes && IsLiveTag(tag))
            return CopyKeptTag(tag, buffers);
    return 0;
}

// Answers 0 when the movie has no such definition. Tags shorter than two bytes hold no id and are
// passed over.
int CCharacterBuilder::LargestKeptId() const
{
    int largest = 0;
    if (m_movie != nullptr)
        for (const TagBase* tag : m_movie->unknownTags)
            if (tag != nullptr && IsKeptDefinition(tag->GetCode()) && IsLiveTag(tag) && tag->GetLength() >= 2)
                largest = std::max(largest, static_cast<int>(ReadU16(tag->GetBody())));
    return largest;
}

int CCharacterBuilder::WriteKeptDefinition(const TagBase* tag, BufManager* buffers, std::map<int, int>& ids)
{
    if (!IsLiveTag(tag) || tag->GetLength() < 2)
        return 0;
    // The id as read is the key for everything that refers to this definition: the ids map that
    // class bindings look up later, and the list of exported names.
    const int source = ReadU16(tag->GetBody());
    int bytes = 0;
    if (m_keepIds != 0) {
        ids[source] = source;
        bytes = CopyKeptTag(tag, buffers);
    } else {
        // The bytes of the file image must stay as they are, so the new id is put into a copy of
        // the body. Id 300 (0x012C) becomes 2C 01 in the first two bytes, and the rest of the body
        // is kept.
        const int id = NextCharacterId();
        ids[source] = id;
        std::string body(reinterpret_cast<const char*>(tag->GetBody()), static_cast<size_t>(tag->GetLength()));
        body[0] = static_cast<char>(id & 0xFF);
        body[1] = static_cast<char>((id >> 8) & 0xFF);
        bytes = AppendTag(tag->GetCode(), body.data(), static_cast<int>(body.size()), buffers, true);
    }
    // The names it was exported under (no symbol keeps them) follow it.
    const auto names = m_keptExports.find(source);
    if (names == m_keptExports.end())
        return bytes;
    TagExportAssets exports;
    // Both branches above have set ids[source], so the exports name the definition by the id it
    // was just written under.
    for (const std::string& name : names->second)
        exports.m_entries.push_back({static_cast<uint16_t>(ids[source]), name});
    return exports.BuildBody() != 0 ? bytes + AppendBuiltTag(exports, buffers) : bytes;
}

int CCharacterBuilder::WriteUnboundExports(const TagExportAssets& tag, BufManager* buffers)
{
    TagExportAssets exports;
    // A tag may mix ids. Entries of symbols and of kept definitions are dropped here, since those
    // exports go with their definitions; what remains keeps its id as read. When no entry remains,
    // no tag is appended.
    for (const TagExportAssets::Entry& entry : tag.m_entries)
        if (m_unboundIds.count(entry.characterId) != 0)
            exports.m_entries.push_back(entry);
    return !exports.m_entries.empty() && exports.BuildBody() != 0 ? AppendBuiltTag(exports, buffers) : 0;
}

int CCharacterBuilder::WriteSymbolClass(const TagBase* tag, BufManager* buffers, const std::map<int, int>& keptIds)
{
    if (!IsLiveTag(tag) || tag->GetLength() < 2)
        return 0;
    // Each bound symbol is defined before the binding; entries whose character is not in
    // the output are left out.
    int bytes = 0;
    // The entries are gathered aside because WriteCharacter may append definitions to the same
    // buffers during the loop. The binding tag has to come after them, in one piece.
    std::string entries;
    int written = 0;
    for (const auto& [source, name] : ReadClassBindings(tag->GetBody(), static_cast<size_t>(tag->GetLength()))) {
        int id = -1;
        if (source == 0) {
            id = 0;   // the main timeline's class
        } else if (SymbolAt(source) != nullptr && !IsStreamSound(SymbolAt(source))) {
            // The definition goes first and its output id is asked for afterwards. The bytes of
            // whatever this call had to define count in this function's answer.
            bytes += WriteCharacter(source, buffers, true);
            id = GetCharacterId(source);
        } else if (auto it = keptIds.find(source); it != keptIds.end()) {
            // Holds the kept definitions written so far, which is why WriteKeptTagsOfFrame writes
            // those of a frame before its bindings.
            id = it->second;
        } else if (m_keepIds != 0 || m_unboundIds.count(source) != 0) {
            // With ids kept, or for an id that nothing in the movie defines, the binding keeps the
            // id it was read with.
            id = source;
        }
        // The id is still -1 when no case above matched; such an entry is left out and not
        // counted.
        if (id < 0 || id > 0xFFFF)
            continue;
        PutU16(entries, static_cast<uint16_t>(id));
        // One byte more than the name's size takes the terminating zero along.
        entries.append(name.c_str(), name.size() + 1);
        ++written;
    }
    // The count stands in front of the entries but is known only after the loop, as entries may be
    // left out. Bindings 0 to "Main" and 7 to "Ball", with 7 written as 3, give 02 00, 00 00
    // "Main" 00, 03 00 "Ball" 00: 16 bytes.
    std::string out;
    PutU16(out, static_cast<uint16_t>(written));
    out += entries;
    return bytes + AppendTag(kTagSymbolClass, out.data(), static_cast<int>(out.size()), buffers);
}

bool CCharacterBuilder::IsKeptInFrame(const TagBase* tag, int frame, bool andLater) const
{
    // A tag without a noted frame (0) counts as read in frame 1. For frame 1 with andLater a tag
    // of frame 4 is taken; for frame 2 without andLater it is not. Tags of earlier frames are not
    // taken in either case.
    const int read = std::max(1, m_movie->TagFrame(tag));
    return read == frame || (andLater && read > frame);
}

const CCharacterBuilder::KeptFrameTags* CCharacterBuilder::KeptTagsOf(int frame, bool andLater) const
{
    // This list also holds tags read before the given frame, so the writers still test each tag
    // with IsKeptInFrame. The pointer answered refers to a member that CollectKeptTags rebuilds.
    if (andLater)
        return &m_keptAll;
    const auto it = m_keptByFrame.find(frame);
    return it != m_keptByFrame.end() ? &it->second : nullptr;
}

int CCharacterBuilder::WriteFrameImports(int frame, bool andLater, BufManager* buffers)
{
    const KeptFrameTags* kept = KeptTagsOf(frame, andLater);
    return kept != nullptr ? WriteFrameImports(*kept, frame, andLater, buffers) : 0;
}

int CCharacterBuilder::WriteFrameImports(const KeptFrameTags& kept, int frame, bool andLater, BufManager* buffers)
{
    if (m_movie == nullptr)
        return 0;
    int bytes = 0;
    for (const TagBase* tag : kept.unknown) {
        ImportRecord imports;
        if (tag == nullptr || !IsImportTag(tag->GetCode()) || !IsKeptInFrame(tag, frame, andLater) ||
            !IsLiveTag(tag) || !ReadImports(tag->GetCode(), tag->GetBody(), static_cast<size_t>(tag->GetLength()), imports))
            continue;
        // The body is built again from the record that was read, with the ids unchanged:
        // CollectKeptTags reserves these ids so that they can be written as read.
        const std::vector<uint8_t> body = WriteImports(imports);
        bytes += AppendTag(tag->GetCode(), body.data(), static_cast<int>(body.size()), buffers);
    }
    return bytes;
}

// Builds the lists the other writers of kept tags draw on, so it has to run before them. It reads
// the symbol list, the scene list and the size of m_written, which must be set up by then.
void CCharacterBuilder::CollectKeptTags()
{
    m_notes.clear();
    m_reservedIds.clear();
    m_keptDefinitionIds.clear();
    m_keptByFrame.clear();
    m_keptAll = KeptFrameTags();
    if (m_movie == nullptr)
        return;
    // The tags of each frame, grouped once: a frame is written without looking at the
    // tags of the others.
    auto frameOf = [&](const TagBase* tag) { return std::max(1, m_movie->TagFrame(tag)); };
    for (const TagBase* tag : m_movie->unknownTags)
        if (tag != nullptr) {
            m_keptByFrame[frameOf(tag)].unknown.push_back(tag);
            m_keptAll.unknown.push_back(tag);
        }
    m_keptExports.clear();
    m_unboundIds.clear();
    // Filled before the adopted tags are walked, because an export or binding can only be called
    // unbound once the kept definitions are known.
    std::set<int> keptDefinitions;   // ids read of the definitions no symbol stands for
    for (const TagBase* tag : m_movie->unknownTags)
        if (tag != nullptr && IsKeptDefinition(tag->GetCode()) && IsLiveTag(tag) && tag->GetLength() >= 2)
            keptDefinitions.insert(ReadU16(tag->GetBody()));
    // Each tag goes into its frame's list and into the list of all frames, so KeptTagsOf can
    // answer with either one without merging.
    auto keep = [&](const TagBase* tag) {
        m_keptByFrame[frameOf(tag)].adopted.push_back(tag);
        m_keptAll.adopted.push_back(tag);
    };
    std::set<const TagBase*> attachedInits;   // the DoInitAction tags clips keep
    if (m_symbols != nullptr)
        for (const CSymbol* symbol : *m_symbols)
            if (const auto* clip = dynamic_cast<const SWFMovieData::CMovieClip*>(symbol))
                attachedInits.insert(clip->initActionTags.begin(), clip->initActionTags.end());
    for (const TagBase* tag : m_movie->AdoptedTags()) {
        if (tag != nullptr && tag->GetCode() == kTagDoABC)
            keep(tag);
        // The test also makes sure that the body has two bytes, so the id can be read below.
        if (IsInitActionOfNoClip(tag, attachedInits)) {
            keep(tag);
            if (const int id = ReadU16(tag->GetBody()); SymbolAt(SWFMovieData::SymbolPositionOfId(id)) == nullptr)
                m_unboundIds.insert(id);
        }
        // Stream blocks read before the main timeline's first stream head (they alone
        // have a frame noted), in their frames.
        if (tag != nullptr && tag->GetCode() == kTagSoundStreamBlock && m_movie->TagFrame(tag) != 0 && IsLiveTag(tag))
            keep(tag);
        // Other kinds of adopted tags end here; the rest of the loop is about the names in an
        // ExportAssets tag.
        const auto* exports = dynamic_cast<const TagExportAssets*>(tag);
        if (exports == nullptr)
            continue;
        // Exports of definitions no symbol stands for go with them, each name once; those
        // of ids nothing defines stay in their frame.
        bool unbound = false;
        // Three cases per entry: an id with a symbol is skipped, an id of a kept definition has
        // its name stored for WriteKeptDefinition, and any other id becomes unbound. With symbols
        // up to 10 and a kept definition 12, an export of 12 is stored with it and one of 15 stays
        // in its frame.
        for (const TagExportAssets::Entry& entry : exports->m_entries) {
            if (SymbolAt(SWFMovieData::SymbolPositionOfId(entry.characterId)) != nullptr)
                continue;
            if (keptDefinitions.count(entry.characterId) == 0) {
                m_unboundIds.insert(entry.characterId);
                unbound = true;
                continue;
            }
            std::vector<std::string>& names = m_keptExports[entry.characterId];
            if (std::find(names.begin(), names.end(), entry.name) == names.end())
                names.push_back(entry.name);
        }
        // The tag is kept once, however many of its entries are unbound. WriteUnboundExports picks
        // those entries out again when the frame is written.
        if (unbound)
            keep(tag);
    }
    // The lookup alone creates an empty entry for the frame. Without it a frame that holds nothing
    // but this code block would have no list, and WriteKeptTagsOfFrame would return before it
    // reaches the block.
    if (m_movie->doABC != nullptr)
        m_keptByFrame[frameOf(m_movie->doABC)];
    const size_t symbols = m_written.size();   // one entry per symbol
    for (const TagBase* tag : m_movie->unknownTags) {
        if (tag == nullptr || !IsLiveTag(tag))
            continue;
        const auto* body = tag->GetBody();
        const size_t length = static_cast<size_t>(std::max(tag->GetLength(), 0));
        if (NotesACharacter(tag->GetCode())) {
            // The symbol list holds each character at its id as read.
            CharacterNoteRecord note;
            // Notes on ids outside 1 to the number of symbols are not collected, as there is no
            // symbol they could follow.
            if (ReadCharacterNote(body, length, note) && note.characterId >= 1 && note.characterId <= symbols)
                m_notes[note.characterId].push_back(tag);
        } else if (ImportRecord imports; IsImportTag(tag->GetCode()) &&
                                         ReadImports(tag->GetCode(), body, length, imports)) {
            // The first part of an import entry is its character id.
            for (const auto& entry : imports.entries)
                m_reservedIds.insert(entry.first);
        } else if (tag->GetCode() == kTagSymbolClass) {
            // Id 0 stands for the main timeline's class and is no character, so it never counts as
            // unbound.
            for (const auto& [id, name] : ReadClassBindings(body, length))
                if (id != 0 && SymbolAt(id) == nullptr && keptDefinitions.count(id) == 0)
                    m_unboundIds.insert(id);
        }
    }
    // Both calls add to m_unboundIds and so have to come after it was cleared above.
    NoteUnboundPlacements(keptDefinitions);
    CollectInitActionsInside();
}

bool CCharacterBuilder::IsInitActionOfNoClip(const TagBase* tag, const std::set<const TagBase*>& attached) const
{
    // A noted frame other than 0 marks a tag of the main timeline; those read inside a clip have
    // frame 0 and are collected by CollectInitActionsInside.
    return tag != nullptr && tag->GetCode() == kTagDoInitAction && tag->GetLength() >= 2 && IsLiveTag(tag) &&
           m_movie->TagFrame(tag) != 0 && attached.count(tag) == 0;
}

void CCharacterBuilder::CollectInitActionsInside()
{
    m_initTargetsInside.clear();
    m_initBodiesInside.clear();
    // Most movies read no DoInitAction inside a clip: their bodies are not walked.
    bool any = false;
    // Frame 0 means that the tag was read inside a clip. One live tag of that kind is enough to
    // make the walk over the clips' bodies worthwhile.
    for (const TagBase* tag : m_movie->AdoptedTags())
        any = any || (tag != nullptr && tag->GetCode() == kTagDoInitAction && IsLiveTag(tag) && m_movie->TagFrame(tag) == 0);
    if (!any || m_symbols == nullptr)
        return;
    for (const CSymbol* symbol : *m_symbols) {
        const auto* clip = dynamic_cast<const SWFMovieData::CMovieClip*>(symbol);
        const TagBase* tag = clip != nullptr ? clip->definingTag : nullptr;
        // Only clips that still have their DefineSprite bytes in the file image can be walked.
        if (tag == nullptr || clip->spriteFlag == 0 || tag->GetCode() != kTagDefineSprite || !IsLiveTag(tag))
            continue;
        for (const SpriteBodyTags::TagRead& read : ReadSpriteBodyTags(tag).kept) {
            if (read.code != kTagDoInitAction)
                continue;
            // The address of the body in the file image identifies the tag, as the body reader
            // hands out no tag objects.
            m_initBodiesInside.insert(read.body);
            const int id = ReadU16(read.body);
            // The targets are stored as symbol indexes, since the symbols' ids may change in the
            // output. An id without a symbol is noted as unbound and so stays as read.
            if (const int index = SWFMovieData::SymbolPositionOfId(id); SymbolAt(index) != nullptr)
                m_initTargetsInside[symbol].push_back(index);
            else
                m_unboundIds.insert(id);
        }
    }
}

// Placements of ids nothing defines are the movie's all the same: they are written as
// read, and their ids given to no other character.
void CCharacterBuilder::NoteUnboundPlacements(const std::set<int>& keptDefinitions)
{
    // Looks through every element of every key frame on all layers of one clip. Elements whose id
    // is outside 1 to 65535 name no character that could be written and are passed over.
    auto note = [&](const SWFMovieData::CMovieClip* clip) {
        for (const SWFMovieData::LayerRecord* layer : clip->layers)
            for (const SWFMovieData::KeyFrameRecord* key : layer->keyframes)
                for (const SWFMovieData::ElementRecord* element : key->elements) {
                    const int id = element->characterId;
                    if (id >= 1 && id <= 0xFFFF && SymbolAt(id) == nullptr && keptDefinitions.count(id) == 0)
                        m_unboundIds.insert(id);
                }
    };
    // Scenes and the clips of the symbol list are both searched. A clip found in both adds nothing
    // new, because the ids go into a set.
    for (const SWFMovieData::CMovieClip* scene : m_scenes)
        if (scene != nullptr)
            note(scene);
    if (m_symbols != nullptr)
        for (const CSymbol* symbol : *m_symbols)
            if (const auto* clip = dynamic_cast<const SWFMovieData::CMovieClip*>(symbol))
                note(clip);
}

int CCharacterBuilder::WriteCharacterNotes(int index, BufManager* buffers)
{
    const auto it = m_notes.find(index);
    if (it == m_notes.end())
        return 0;
    // An output id of 0 means the character has none, so there is nothing its notes could refer
    // to.
    const uint16_t id = GetCharacterId(index);
    if (id == 0)
        return 0;
    int bytes = 0;
    for (const TagBase* tag : it->second) {
        CharacterNoteRecord note;
        if (!ReadCharacterNote(tag->GetBody(), static_cast<size_t>(tag->GetLength()), note))
            continue;
        // The note is decoded, given the output id and encoded again: one read for character 9
        // that is written as 4 now names 4. The tag code and the other fields stay as read.
        note.characterId = id;
        const std::vector<uint8_t> body = WriteCharacterNote(note);
        bytes += AppendTag(tag->GetCode(), body.data(), static_cast<int>(body.size()), buffers);
    }
    return bytes;
}

int CCharacterBuilder::WriteKeptTags(BufManager* buffers, bool andLater)
{
    if (m_movie == nullptr)
        return 0;
    int bytes = 0;
    // These tags are written whatever frame they were read in. Scene and label data is left out
    // when its counts do not match its entries, while the other facts are copied without a look
    // into their bodies.
    for (const TagBase* tag : m_movie->unknownTags)
        if (tag != nullptr && IsMovieFact(tag->GetCode()) &&
            (tag->GetCode() != kTagDefineSceneAndFrameLabelData || (IsLiveTag(tag) && SceneDataIsWhole(tag))))
            bytes += CopyKeptTag(tag, buffers);
    // Frame 1 is written from here, after the facts; later frames come through calls of their own
    // unless andLater takes them in now.
    return bytes + WriteKeptTagsOfFrame(1, andLater, buffers);
}

int CCharacterBuilder::WriteKeptTagsOfFrame(int frame, bool andLater, BufManager* buffers)
{
    const KeptFrameTags* kept = m_movie != nullptr ? KeptTagsOf(frame, andLater) : nullptr;
    if (kept == nullptr)
        return 0;
    int bytes = 0;
    // The imports of frame 1 are left to a separate WriteFrameImports call, because they must
    // stand before any definition. Writing them here too would put them in twice.
    if (frame > 1)
        bytes += WriteFrameImports(*kept, frame, andLater, buffers);
    // Also filters by frame because, with andLater, the list covers the whole movie. It accepts
    // null, which the movie's own code block may be.
    auto inFrame = [&](const TagBase* tag, int code) {
        return tag != nullptr && tag->GetCode() == code && IsKeptInFrame(tag, frame, andLater);
    };
    // Definitions come first: each one notes its output id in m_keptDefinitionIds, and the class
    // bindings further down look it up there.
    for (const TagBase* tag : kept->unknown)
        if (tag != nullptr && IsKeptDefinition(tag->GetCode()) && IsKeptInFrame(tag, frame, andLater))
            bytes += WriteKeptDefinition(tag, buffers, m_keptDefinitionIds);
    // The code blocks in the order they were read, then the bindings of their classes.
    for (const TagBase* tag : kept->adopted)
        if (tag != m_movie->doABC && inFrame(tag, kTagDoABC))
            bytes += CopyKeptTag(tag, buffers);
    if (inFrame(m_movie->doABC, kTagDoABC))
        bytes += CopyKeptTag(m_movie->doABC, buffers);
    for (const TagBase* tag : kept->unknown)
        if (inFrame(tag, kTagDoABCPlain))
            bytes += CopyKeptTag(tag, buffers);
    for (const TagBase* tag : kept->unknown)
        if (inFrame(tag, kTagSymbolClass))
            bytes += WriteSymbolClass(tag, buffers, m_keptDefinitionIds);
    // The cast holds because CollectKeptTags puts a tag with this code into the adopted list only
    // after a dynamic_cast to TagExportAssets succeeded.
    for (const TagBase* tag : kept->adopted)
        if (inFrame(tag, kTagExportAssets))
            bytes += WriteUnboundExports(*static_cast<const TagExportAssets*>(tag), buffers);
    for (const TagBase* tag : kept->adopted)
        if (inFrame(tag, kTagSoundStreamBlock))
            bytes += CopyKeptTag(tag, buffers);
    // Init actions no clip kept when they were read stay in their frame, also before the
    // definition their id names: a reader meets them there again.
    for (const TagBase* tag : kept->adopted)
        if (inFrame(tag, kTagDoInitAction))
            bytes += WriteInitActionRead(tag->GetBody(), tag->GetLength(), buffers);
    return bytes;
}

// ---- video frames ----

void CCharacterBuilder::CollectVideoFrames()
{
    m_mainVideoFrames.clear();
    m_readVideos.clear();
    m_anyVideo = false;
    if (m_movie == nullptr || m_symbols == nullptr)
        return;
    // Clears the marks a previous write left on the frames; otherwise frames already marked would
    // be taken as written in this one.
    for (CSymbol* symbol : *m_symbols)
        if (auto* video = dynamic_cast<SWFMovieData::CVideo*>(symbol); video != nullptr && video->frameTable != nullptr) {
            m_anyVideo = true;
            for (SWFMovieData::VideoFrameEntry* entry : video->frameTable->frames)
                if (entry != nullptr)
                    entry->written = 0;
        }
    if (!m_anyVideo)
        return;
    for (const TagBase* tag : m_movie->AdoptedTags()) {
        const auto* frame = dynamic_cast<const TagVideoFrame*>(tag);
        if (frame == nullptr || !IsLiveTag(frame))
            continue;
        // A video counts as read wherever its frames stand, on the main timeline or inside a clip.
        // The frame test below applies only to the list of the main timeline.
        if (SymbolAt(frame->m_streamId) != nullptr && SymbolAt(frame->m_streamId)->GetType() == kKindVideo)
            m_readVideos.insert(frame->m_streamId);
        // Frame 0 means that the tag was read inside a clip, which writes it itself. Tags of one
        // frame keep the order they were read in.
        if (const int read = m_movie->TagFrame(frame); read > 0)
            m_mainVideoFrames[read].push_back(frame);
    }
}

// A clip copied as read carries its VideoFrame tags in its body: those frames are written.
// The body is read rather than the movie's list of tags, so a movie made around a copied
// clip (a character's own movie) knows them too.
void CCharacterBuilder::MarkVideoFramesCarriedBy(const TagBase* clipTag)
{
    if (clipTag == nullptr || !m_anyVideo || !IsLiveTag(clipTag))
        return;
    // The pair holds the stream id and then the video's frame number; the clip frame the tag
    // stands in does not matter here.
    for (const auto& [frame, ids] : ReadSpriteBodyTags(clipTag).videoFrames) {
        auto* video = dynamic_cast<SWFMovieData::CVideo*>(SymbolAt(ids.first));
        SWFMovieData::VideoFrameEntry* entry =
            video != nullptr && video->frameTable != nullptr ? video->frameTable->FrameAt(ids.second) : nullptr;
        if (entry == nullptr)
            continue;
        // Marks the frame so that WriteVideoFrame does not write it a second time.
        entry->written = 1;
        // Frame numbers start at 0, so the count must be at least the number plus one: a video
        // with count 10 that carries frame 11 gets count 12. The count is never lowered.
        video->frameCount = static_cast<uint16_t>(std::max<int>(video->frameCount, ids.second + 1));
    }
}

int CCharacterBuilder::WriteVideoFramesReadIn(int frame, BufManager* buffers)
{
    const auto read = m_mainVideoFrames.find(frame);
    if (read == m_mainVideoFrames.end())
        return 0;
    int bytes = 0;
    // A tag whose stream id names no video gives a null pointer here, which WriteVideoFrame
    // answers with 0 bytes.
    for (const TagVideoFrame* tag : read->second)
        bytes += WriteVideoFrame(dynamic_cast<SWFMovieData::CVideo*>(SymbolAt(tag->m_streamId)), tag->m_frameNumber, buffers);
    return bytes;
}

int CCharacterBuilder::WriteVideoFrame(SWFMovieData::CVideo* video, int n, BufManager* buffers)
{
    // Valid frame numbers run from 0 to SlotCount() - 1; a number outside, or a video without a
    // frame table, writes nothing.
    if (video == nullptr || video->GetType() != kKindVideo || video->frameTable == nullptr || n < 0 ||
        n >= video->frameTable->SlotCount())
        return 0;
    TagVideoFrame frame;
    // Here 0 means that the tag was built, the reverse of the BuildBody test used for export tags
    // above.
    return frame.BuildFromVideo(video, n) == 0 ? AppendBuiltTag(frame, buffers) : 0;
}
