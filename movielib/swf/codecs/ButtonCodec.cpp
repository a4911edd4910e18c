// DefineButton, DefineButton2 and DefineButtonSound: reader and writer over the button
// symbol.
#include "swf/codecs/ButtonCodec.h"

#include <algorithm>
#include <memory>

#include "swf/codecs/ActionBridge.h"
#include "swf/codecs/BodyComposer.h"
#include "swf/codecs/SoundTagCodec.h"
#include "swf/codecs/WriterLookup.h"
#include "swf/io/BitStream.h"

using SWFMovieData::ButtonRecord;
using SWFMovieData::CBtn;
using SWFMovieData::CSymbol;

namespace {

constexpr int kActionRecordsKind = 0;
constexpr int kButtonCondActionsKind = 1;
constexpr int kButtonKind = 2;
constexpr int kSoundKind = 4;
constexpr int kSoundSlots = 4;

constexpr int kEnvelopePointBytes = 8;

// ---- filter lists (read past, not kept) ----

// Bytes of one filter after its id byte, or -1 for an id this reader does not know.
int64_t FilterBytes(uint8_t id, CSWFBitStream& s)
{
    switch (id) {
    case 0: return 23;   // drop shadow
    case 1: return 9;    // blur
    case 2: return 15;   // glow
    case 3: return 27;   // bevel
    case 4:              // gradient glow
    case 7: {            // gradient bevel
        const int colours = s.ReadUI8();
        return 5 * static_cast<int64_t>(colours) + 19;
    }
    case 5: {            // convolution
        const int columns = s.ReadUI8();
        const int rows = s.ReadUI8();
        return 8 + 4 * static_cast<int64_t>(columns) * rows + 5;
    }
    case 6: return 80;   // colour matrix
    default: return -1;
    }
}

// Reads past a FILTERLIST; false when a filter of an unknown kind leaves the rest of the
// records unreadable.
bool SkipFilterList(CSWFBitStream& s)
{
    const int count = s.ReadUI8();
    for (int i = 0; i < count; ++i) {
        const int64_t bytes = FilterBytes(s.ReadUI8(), s);
        if (bytes < 0)
            return false;
        s.SkipBytes(static_cast<uint64_t>(bytes));
    }
    return true;
}

// ---- records ----

// Reads records up to the 0 flags byte (or the body's end, which reads as 0).
void ReadButtonRecords(CSWFBitStream& s, CBtn* button, bool secondForm)
{
    for (;;) {
        const uint8_t flags = s.ReadUI8();
        if (flags == 0)
            return;
        auto record = std::make_unique<ButtonRecord>();
        record->flags = flags;
        record->character = s.ReadUI16();
        record->depth = s.ReadUI16();
        s.ReadMatrix(record->matrix);
        bool readable = true;
        if (secondForm) {
            s.ReadCXForm(record->colorTransform, true);
            s.AlignByte();
            if (flags & kButtonHasFilterList)
                readable = SkipFilterList(s);
            if (readable && (flags & kButtonHasBlendMode))
                s.ReadUI8();
        }
        s.AlignByte();
        button->AddDependency(record->character);
        button->records.push_back(record.release());
        if (!readable)
            return;
    }
}

void WriteButtonRecords(CSWFBitStream& s, const CBtn& button, CCharacterIds* ids, bool secondForm)
{
    for (const ButtonRecord* record : button.records) {
        if (record == nullptr || (record->flags & kButtonStateMask) == 0)
            continue;   // a record without a state would read as the end of the list
        s.WriteUI8(record->flags & kButtonStateMask);
        s.WriteUI16(WrittenCharacterId(ids, record->character));
        s.WriteUI16(record->depth);
        s.WriteMatrix(record->matrix);
        if (secondForm)
            s.WriteCXForm(record->colorTransform);
        s.PadByte();
    }
    s.WriteUI8(0);
}

// ---- actions ----

// Points the button's action block at [at, at + length) (not owned) and, when scripts are
// decompiled while parsing, turns it into text. An empty or negative range binds nothing.
void BindButtonActions(CBtn* button, const uint8_t* at, int64_t length, int kind, int version, int decompile)
{
    if (at == nullptr || length <= 0)
        return;
    button->actions.Free();
    button->actions.SetBorrowed(at, static_cast<int32_t>(length));
    if (decompile)
        button->actionText = DecompileActionScript(at, static_cast<int>(length), kind, version, 0);
}

int ActionBytes(const CBtn& button)
{
    return button.actions.m_data != nullptr && button.actions.m_length > 0 ? button.actions.m_length : 0;
}

// Whether a plain action-record stream ends with its end action (code 0): records with a
// code from 0x80 on carry a UI16 length.
bool EndsWithEndAction(const uint8_t* data, int length)
{
    int64_t pos = 0;
    while (pos < length) {
        const uint8_t code = data[pos];
        if (code == 0)
            return pos == length - 1;
        pos += 1;
        if (code >= 0x80) {
            if (pos + 2 > length)
                return false;
            pos += 2 + (data[pos] | data[pos + 1] << 8);
        }
    }
    return false;
}

// ---- sound slots ----

// A slot's sound info flags its loop count from one loop on.
constexpr uint16_t kSlotLoopsFrom = 1;

bool IsSoundSymbol(const std::vector<CSymbol*>& symbols, uint16_t id)
{
    if (id == 0 || id > symbols.size())
        return false;
    const CSymbol* symbol = symbols[id - 1u];
    return symbol != nullptr && symbol->GetType() == kSoundKind;
}

}  // namespace

// ---------------------------------------------------------------------------------------
int TagDefineButton::ParseInto(CBtn* button, std::vector<int>* definedIds, int version, int decompile)
{
    (void)definedIds;
    CSWFBitStream s(GetBody(), GetLength());
    m_characterId = s.ReadUI16();
    ReadButtonRecords(s, button, false);
    // The plain action records run to the tag's end, their end action included; the end
    // action alone is no actions (the writer adds it back).
    const uint8_t* actions = s.BytePointer();
    const int64_t length = s.BytesLeft();
    if (!(length == 1 && actions != nullptr && actions[0] == 0))
        BindButtonActions(button, actions, length, kActionRecordsKind, version, decompile);
    return BindSymbol(button);
}

int TagDefineButton2::ParseInto(CBtn* button, std::vector<int>* definedIds, int version, int decompile)
{
    (void)definedIds;
    CSWFBitStream s(GetBody(), GetLength());
    m_characterId = s.ReadUI16();
    m_trackAsMenu = s.ReadUI8() != 0 ? 1 : 0;
    button->trackAsMenu = m_trackAsMenu;
    const int64_t offsetField = s.BytePosition();
    const uint16_t actionOffset = s.ReadUI16();
    ReadButtonRecords(s, button, true);
    // The condition records start ActionOffset bytes after the field; an offset of 0,
    // or one at or past the body's end, means no actions.
    const int64_t start = offsetField + actionOffset;
    if (actionOffset != 0 && start < GetLength())
        BindButtonActions(button, GetBody() + start, GetLength() - start, kButtonCondActionsKind, version, decompile);
    return BindSymbol(button);
}

int BuildButtonTag(CButtonTagBase& tag, int code, const CBtn& button, CCharacterIds* ids)
{
    const bool secondForm = code == kTagDefineButton2;
    const int actions = ActionBytes(button);
    // The action block may point into the tag's own raw bytes: keep it until copied.
    SWF_BinaryCode kept;
    if (actions > 0)
        kept.SetCopy(button.actions.m_data, actions);
    const uint8_t* records = nullptr;
    const int64_t recordBytes = ComposeBody(
        35 * static_cast<int64_t>(button.records.size()) + 3,
        [&](CSWFBitStream& s) { WriteButtonRecords(s, button, ids, secondForm); }, &records);
    if (recordBytes < 0)
        return 0;
    uint8_t head[5] = {};
    const uint16_t id = tag.GetCharacterId();
    head[0] = static_cast<uint8_t>(id & 0xFF);
    head[1] = static_cast<uint8_t>(id >> 8);
    if (secondForm) {
        tag.m_trackAsMenu = static_cast<uint8_t>(button.trackAsMenu != 0 ? 1 : 0);
        head[2] = tag.m_trackAsMenu;
        const int64_t offset = actions > 0 ? recordBytes + 2 : 0;
        if (offset > 0xFFFF)
            return 0;   // the condition records cannot be reached from the offset field
        head[3] = static_cast<uint8_t>(offset & 0xFF);
        head[4] = static_cast<uint8_t>(offset >> 8);
        return AllocTagWith(tag, code, {{head, 5}, {records, recordBytes}, {kept.m_data, actions}});
    }
    // A plain action stream keeps (or gets) its end action.
    static const uint8_t kEndAction = 0;
    const bool ended = actions > 0 && EndsWithEndAction(kept.m_data, actions);
    return AllocTagWith(tag, code, {{head, 2}, {records, recordBytes}, {kept.m_data, actions}, {&kEndAction, ended ? 0 : 1}});
}

int TagDefineButton::BuildFrom(CBtn* button, CCharacterBuilder* builder)
{
    return button != nullptr ? BuildButtonTag(*this, kTagDefineButton, *button, CharacterIdsOf(builder)) : 0;
}

int TagDefineButton2::BuildFrom(CBtn* button, CCharacterBuilder* builder)
{
    return button != nullptr ? BuildButtonTag(*this, kTagDefineButton2, *button, CharacterIdsOf(builder)) : 0;
}

// ---------------------------------------------------------------------------------------
int TagDefineButtonSound::ParseIntoButton(std::vector<CSymbol*>* symbols)
{
    if (symbols == nullptr)
        return 1;
    CSWFBitStream s(GetBody(), GetLength());
    const uint16_t buttonId = s.ReadUI16();
    if (buttonId == 0 || buttonId > symbols->size())
        return 1;
    CSymbol* symbol = (*symbols)[buttonId - 1u];
    CBtn* button = symbol != nullptr && symbol->GetType() == kButtonKind ? dynamic_cast<CBtn*>(symbol) : nullptr;
    if (button == nullptr)
        return 1;
    for (int slot = 0; slot < kSoundSlots; ++slot) {
        SoundInfo info;
        const uint16_t soundId = s.ReadUI16();
        // A slot with a sound id carries its sound info, whether the id names a sound or not.
        if (soundId != 0)
            ReadSoundInfo(s, info);
        if (IsSoundSymbol(*symbols, soundId))
            info.sound = soundId;
        else
            info = SoundInfo();
        button->sounds[slot] = std::move(info);
    }
    return 1;
}

int BuildButtonSoundTag(TagDefineButtonSound& tag, const CBtn& button, CCharacterIds* ids, uint16_t buttonId)
{
    size_t points = 0;
    for (const SoundInfo& info : button.sounds)
        points += info.envelope.size();
    const uint8_t* body = nullptr;
    const int64_t bytes = ComposeBody(
        58 + kEnvelopePointBytes * static_cast<int64_t>(points),
        [&](CSWFBitStream& s) {
            s.WriteUI16(buttonId);
            for (const SoundInfo& info : button.sounds) {
                if (info.sound == 0) {
                    s.WriteUI16(0);
                    continue;
                }
                s.WriteUI16(WrittenCharacterId(ids, info.sound));
                WriteSoundInfo(s, info, kSlotLoopsFrom);
            }
        },
        &body);
    if (bytes < 0)
        return 0;
    return AllocTagWith(tag, kTagDefineButtonSound, {{body, bytes}});
}

int TagDefineButtonSound::BuildFrom(CBtn* button, CCharacterBuilder* builder, uint16_t buttonId)
{
    return button != nullptr ? BuildButtonSoundTag(*this, *button, CharacterIdsOf(builder), buttonId) : 0;
}
