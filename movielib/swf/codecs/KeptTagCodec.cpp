/*
 * Converts tag bodies held as raw bytes into small records and back, and sorts tag codes into
 * groups by comparing them with fixed lists. Each reader walks the body with one offset that the
 * bounds-checked field helpers move forward, so the order of the reads is the layout of the body.
 * The writers for character notes and imports append the same fields in the same order, so an edit
 * to one side needs its twin on the other.
 */
#include "swf/codecs/KeptTagCodec.h"

#include <cstring>

#include "SWFTags.h"

bool NotesACharacter(int code)
{
    return code == kTagDefineFontName || code == kTagDefineFontAlignZones || code == kTagCSMTextSettings ||
           code == kTagDefineScalingGrid;
}

bool IsImportTag(int code)
{
    return code == kTagImportAssets || code == kTagImportAssets2;
}

bool IsDebuggerOrProductTag(int code)
{
    return code == kTagEnableDebugger || code == kTagEnableDebugger2 || code == kTagDebugID ||
           code == kTagProductInfo || code == kTagEnableTelemetry;
}

namespace {

// Stores the low byte first, so 0x1234 goes out as 34 12, the order ReadU16 expects.
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Leaves the offset and value untouched on failure. The room is tested by subtraction after
// checking at against length, so the test cannot wrap: with at 5 and length 6 one byte is left and
// the read fails.
bool ReadU16(const uint8_t* body, size_t length, size_t& at, uint16_t& value)
{
    if (at > length || length - at < 2)
        return false;
    value = static_cast<uint16_t>(body[at] | (body[at + 1] << 8));
    at += 2;
    return true;
}

// Succeeds only if a NUL lies inside the body; an immediate NUL gives an empty string and still
// uses one byte.
bool ReadString(const uint8_t* body, size_t length, size_t& at, std::string& text)
{
    if (at >= length)
        return false;
    const void* end = std::memchr(body + at, 0, length - at);
    if (end == nullptr)
        return false;
    const size_t size = static_cast<size_t>(static_cast<const uint8_t*>(end) - (body + at));
    text.assign(reinterpret_cast<const char*>(body + at), size);
    // Steps over the terminator too: "abc" at offset 2 has its NUL at 5, so the next field starts
    // at 6.
    at += size + 1;
    return true;
}

}  // namespace

// A body of exactly two bytes is valid and leaves rest empty.
bool ReadCharacterNote(const uint8_t* body, size_t length, CharacterNoteRecord& record)
{
    size_t at = 0;
    if (body == nullptr || !ReadU16(body, length, at, record.characterId))
        return false;
    record.rest.assign(body + at, body + length);
    return true;
}

std::vector<uint8_t> WriteCharacterNote(const CharacterNoteRecord& record)
{
    std::vector<uint8_t> out;
    PutU16(out, record.characterId);
    out.insert(out.end(), record.rest.begin(), record.rest.end());
    return out;
}

// The record is reset first, so nothing from an earlier use survives; after a failure it holds the
// fields and complete entries read up to that point.
bool ReadImports(int code, const uint8_t* body, size_t length, ImportRecord& record)
{
    record = ImportRecord();
    record.secondForm = code == kTagImportAssets2;
    size_t at = 0;
    if (body == nullptr || !ReadString(body, length, at, record.url))
        return false;
    if (record.secondForm) {
        if (length - at < 2)
            return false;
        record.reserved[0] = body[at];
        record.reserved[1] = body[at + 1];
        at += 2;
    }
    uint16_t count = 0;
    if (!ReadU16(body, length, at, count))
        return false;
    for (uint16_t n = 0; n < count; ++n) {
        std::pair<uint16_t, std::string> entry;
        if (!ReadU16(body, length, at, entry.first) || !ReadString(body, length, at, entry.second))
            return false;
        // Reached only when both id and name were read, so no half-filled entry is stored.
        record.entries.push_back(std::move(entry));
    }
    return true;
}

std::vector<uint8_t> WriteImports(const ImportRecord& record)
{
    std::vector<uint8_t> out;
    PutString(out, record.url);
    if (record.secondForm) {
        out.push_back(record.reserved[0]);
        out.push_back(record.reserved[1]);
    }
    PutU16(out, static_cast<uint16_t>(record.entries.size()));
    for (const auto& [id, name] : record.entries) {
        PutU16(out, id);
        PutString(out, name);
    }
    return out;
}

// Unlike ReadImports, a truncated body is no failure here: a count of 3 with two complete entries
// returns those two.
std::vector<std::pair<uint16_t, std::string>> ReadClassBindings(const uint8_t* body, size_t length)
{
    std::vector<std::pair<uint16_t, std::string>> entries;
    size_t at = 0;
    uint16_t count = 0;
    if (!ReadU16(body, length, at, count))
        return entries;
    for (int n = 0; n < count; ++n) {
        std::pair<uint16_t, std::string> entry;
        if (!ReadU16(body, length, at, entry.first) || !ReadString(body, length, at, entry.second))
            break;
        entries.push_back(std::move(entry));
    }
    return entries;
}
