// Walks over action records: plain streams, ranges, nested bodies, button condition
// records and clip-action blocks, with the action listing.
#include <algorithm>
#include <climits>

#include "DecompileContext.h"

namespace quillon {

namespace {

// The code is the table index, so the order of the names matters.
const char* ButtonKeyName(int code) {
    static const char* const kNames[33] = {
        "",       "<Left>", "<Right>", "<Home>", "<End>",       "<Insert>", "<Delete>", "BEL",   "<Backspace>",
        "HT",     "LF",     "VT",      "FF",     "<Enter>",     "<Up>",     "<Down>",   "<PageUp>", "<PageDown>",
        "<Tab>",  "<Escape>", "DC4",   "NAK",    "SYN",         "ETB",      "CAN",      "EM",    "SUB",
        "ESC",    "FS",     "GS",      "RS",     "US",          "<Space>"};
    if (code >= 0 && code <= 32) return kNames[code];
    if (code == 127) return "DEL";
    return nullptr;
}

const char* ClipKeyName(int code) {
    static const char* const kNames[33] = {
        "NULL", "left arrow", "right arrow", "home", "end", "insert", "delete", "BEL", "backspace", "HT", "LF",
        "VT",   "FF",         "enter",       "up arrow", "down arrow", "page up", "page down", "tab", "escape",
        "DC4",  "NAK",        "SYN",         "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US", "SPACE"};
    if (code >= 0 && code <= 32) return kNames[code];
    if (code == 127) return "DEL";
    return nullptr;
}

// A name wins over the character: 13 in a button record gives keyPress "<Enter>", while 65 has no
// name and gives keyPress "A". Both callers pass at most 127, which fits a char.
std::string KeyText(const char* name, int code) {
    std::string text = "keyPress \"";
    if (name) {
        text += name;
    } else if (code != 0) {
        text += static_cast<char>(code);
    }
    text += '"';
    return text;
}

}  // namespace

// Runs records until a zero code, which is dispatched too before the blocks ending there are
// closed. False means that not even the first byte could be read.
bool CDecompileContext::DecompileActionRecords() {
    uint8_t code = 0;
    if (m_input.Read(&code, 1, 1) == 0) return false;
    m_actionCode = code;
    if (code != 0) {
        while (code != 0 && !RunStopped()) {
            DecompileRecord(code, m_input.Offset() - 1);
            code = ReadU8();
            m_actionCode = code;
        }
        if (!RunStopped()) {
            WriteActionBytes(0, 0);
            DispatchAction(0);
            // A tellTarget block still open here (m_tellTargetCount != 0) changes nothing.
            CloseEndedBlocks();
        }
    }
    m_actionCount = 0;
    m_codesSeen.clear();
    return true;
}

bool CDecompileContext::DecompileActionRange(const uint8_t* /*start*/, int length) {
    if (length < 1) return false;
    int code = ReadU8();
    do {
        if (RunStopped()) break;
        const int recordStart = m_input.Offset() - 1;
        if (!m_run.loopSteps.empty() && !m_silent) MarkLoopStepText(m_run.asCodeOffset - 1);
        m_actionCode = static_cast<uint8_t>(code);
        m_codesSeen.push_back(code);
        ++m_actionCount;
        if (code > 0x80) {
            m_actionLength = ReadU16();
        }
        if (!m_silent) WriteActionBytes(code, code > 0x80 ? m_actionLength : 0);
        if (!DispatchAction(code)) return false;
        if (!m_silent) CloseEndedBlocks();
        StepPastRecordStart(recordStart);
        // The next code is read before the limit is tested: with length 5 and one 5-byte record,
        // this read moves the cursor to 6 and the walk ends, while a code at offset 4 would still
        // run.
        code = ReadU8();
    } while (m_input.Offset() <= length);
    if (!m_run.loopSteps.empty()) TakeLoopStepText();
    m_actionCount = 0;
    m_codesSeen.clear();
    return true;
}

// The first context that reaches a step's start claims it and remembers how long its own text was;
// while writer is set, other contexts leave the step alone.
void CDecompileContext::MarkLoopStepText(int runOffset) {
    for (CDecompileRun::LoopStep& step : m_run.loopSteps) {
        if (step.start == runOffset && step.writer == nullptr) {
            step.writer = this;
            step.textStart = m_source.Length();
        }
    }
}

// Copies the text written between the claim and the end of the walk and releases the step; the
// text also stays in m_source.
void CDecompileContext::TakeLoopStepText() {
    for (CDecompileRun::LoopStep& step : m_run.loopSteps) {
        if (step.writer != this) continue;
        step.writer = nullptr;
        // The source may have been cut back below the mark, and substr throws for a start past the
        // end.
        if (step.textStart <= m_source.Length()) step.text = m_source.Str().substr(static_cast<size_t>(step.textStart));
    }
}

// Counts records, not bytes, and a zero code does not end the walk.
bool CDecompileContext::DecompileNextActions(const uint8_t* /*start*/, int count) {
    if (count < 1) return false;
    for (int i = 0; i < count && !RunStopped(); ++i) {
        const int recordStart = m_input.Offset();
        int code = ReadU8();
        m_actionCode = static_cast<uint8_t>(code);
        DecompileRecord(code, recordStart);
        if (m_input.Offset() > m_input.Capacity()) break;  // the bytes ran out
    }
    return true;
}

// The bytes must be listed before the dispatch, because WriteActionBytes finds the record's start
// from the cursor, which then stands just behind the code and length. The result of DispatchAction
// is ignored, so a refused action does not stop these walks.
void CDecompileContext::DecompileRecord(int code, int recordStart) {
    m_codesSeen.push_back(code);
    ++m_actionCount;
    if (code > 0x80) {
        m_actionLength = ReadU16();
        WriteActionBytes(code, m_actionLength);
    } else {
        WriteActionBytes(code, 0);
    }
    DispatchAction(code);
    CloseEndedBlocks();
    StepPastRecordStart(recordStart);
}

void CDecompileContext::StepPastRecordStart(int recordStart) {
    // A record never leaves the cursor at or before its own start: a walk cannot move
    // backwards or run in a circle over branch offsets.
    if (m_input.Offset() <= recordStart) {
        // With a record start of 10 and the cursor back at 4, the step is 7 and the cursor lands
        // on 11. The run offset moves by the same amount to stay in line with the cursor.
        int step = recordStart + 1 - m_input.Offset();
        m_input.Advance(step);
        m_run.asCodeOffset += step;
    }
}

void CDecompileContext::DecompileNestedBlock(const uint8_t* /*start*/, int length) {
    if (length < 1) return;
    int n = ClampToInput(length);
    std::unique_ptr<CDecompileContext> child = MakeChild(n);
    if (!child) {
        // Nested too deep: the body is stepped over.
        m_input.Advance(n);
        m_run.asCodeOffset += n;
        return;
    }
    child->DecompileActionRange(nullptr, n);
    MergeChild(*child, n, true);
}

std::string CDecompileContext::ButtonConditionText(uint8_t flags, uint8_t keyByte) {
    static const struct {
        uint8_t bit;
        const char* text;
    } kEvents[] = {{0x80, "dragOver"}, {0x40, "releaseOutside"}, {0x20, "dragOver"}, {0x10, "dragOut"},
                   {0x08, "release"},  {0x04, "press"},          {0x02, "rollOut"},  {0x01, "rollOver"}};
    std::string event;
    for (const auto& e : kEvents) {
        if (flags & e.bit) {
            event = e.text;
            break;
        }
    }
    std::string key;
    if (keyByte != 0) {
        // The key sits in the upper seven bits: flags 0x08 with key byte 0x1A give code 13 and the
        // text release,keyPress "<Enter>".
        int code = keyByte >> 1;
        key = KeyText(ButtonKeyName(code), code);
    }
    if (!event.empty() && !key.empty()) return event + "," + key;
    return event.empty() ? key : event;
}

std::string CDecompileContext::ClipEventText(const uint8_t flags[4], uint8_t keyCode, int& prefixKind) {
    static const struct {
        int byte;
        uint8_t bit;
        const char* text;  // nullptr: the keyPress text
        int prefix;
    } kEvents[] = {
        {0, 0x80, "keyUp", 2},          {0, 0x40, "keyDown", 2},    {0, 0x20, "mouseUp", 2},
        {0, 0x10, "mouseDown", 2},      {0, 0x08, "mouseMove", 2},  {0, 0x04, "unload", 1},
        {0, 0x02, "enterFrame", 1},     {0, 0x01, "load", 1},       {1, 0x80, "dragOver", 2},
        {1, 0x40, "rollOut", 2},        {1, 0x20, "rollOver", 2},   {1, 0x10, "releaseOutside", 2},
        {1, 0x08, "release", 2},        {1, 0x04, "press", 2},      {1, 0x02, "initialize", 1},
        {1, 0x01, "data", 1},           {2, 0x04, "construct", 1},  {2, 0x02, nullptr, 2},
        {2, 0x01, "dragOut", 2},
    };
    for (const auto& e : kEvents) {
        if (flags[e.byte] & e.bit) {
            prefixKind = e.prefix;
            if (e.text) return e.text;
            int code = keyCode & 0x7F;
            return KeyText(ClipKeyName(code), code);
        }
    }
    return std::string();
}

void CDecompileContext::DecompileButtonCondActions() {
    bool first = true;
    while (!RunStopped()) {
        int off = m_input.Offset();
        int cap = m_input.Capacity();
        // A record starts only when its 4 header bytes lie inside the bytes; later records
        // also need at least one byte behind the header.
        if (first ? off + 4 > cap : off + 4 >= cap) break;
        first = false;
        // Low byte first, and the size counts these 4 header bytes: 0x0E 0x00 is 14, so the body
        // has 10. Size 0 marks the last record, whose body runs up to a zero code instead.
        int size = m_input.ByteAt(off) | (m_input.ByteAt(off + 1) << 8);
        std::string header = "on(" + ButtonConditionText(m_input.ByteAt(off + 2), m_input.ByteAt(off + 3)) + "){\r\n";
        ChargeText(header.size());
        m_source.Append(header);
        SkipInput(4);
        ++m_indent;
        if (size != 0) {
            DecompileNestedBlock(nullptr, size - 4);
        } else {
            DecompileActionRecords();
        }
        --m_indent;
        m_source.Append("}\r\n", 3);
        if (size == 0) break;
    }
}

void CDecompileContext::DecompileClipActions() {
    const bool wide = m_swfVersion > 5;
    const int flagWidth = wide ? 4 : 2;
    SkipInput(wide ? 6 : 4);
    int previous = 0;  // run offset after the previous record
    while (!RunStopped()) {
        int off = m_input.Offset();
        uint8_t flags[4] = {m_input.ByteAt(off), m_input.ByteAt(off + 1), 0, 0};
        if (wide) {
            flags[2] = m_input.ByteAt(off + 2);
            flags[3] = m_input.ByteAt(off + 3);
        }
        // Read ahead of the cursor, from behind the flags and the 4-byte size; only a keyPress
        // event uses it.
        uint8_t keyCode = m_input.ByteAt(off + flagWidth + 4);
        int prefixKind = 0;
        std::string event = ClipEventText(flags, keyCode, prefixKind);
        if (event.empty()) break;  // the end record
        SkipInput(flagWidth);
        std::string header = (prefixKind == 1 ? "onClipEvent(" : "on(") + event + "){\r\n";
        uint32_t rawSize = ReadU32();
        int size = rawSize > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(rawSize);
        ++m_indent;
        // No code is left behind the size: the run offset goes back to the end of the previous
        // record, and the header, not yet appended, is never written.
        if (m_run.asCodeOffset >= m_run.asCodeLen) {
            m_run.asCodeOffset = previous;
            --m_indent;
            break;
        }
        ChargeText(header.size());
        m_source.Append(header);
        // The key byte is part of the record's size, so a size of 11 leaves a body of 10.
        if (wide && (flags[2] & 0x02)) {
            SkipInput(1);
            DecompileNestedBlock(nullptr, size - 1);
        } else {
            DecompileNestedBlock(nullptr, size);
        }
        --m_indent;
        m_source.Append("}\r\n", 3);
        previous = m_run.asCodeOffset;
        if (m_input.Offset() <= off) break;  // never walk backwards
    }
}

void CDecompileContext::WriteActionBytes(int code, int length) {
    if (!m_run.keepListing) return;
    m_listing.Append("//", 2);
    std::string line;
    if (code > 0x80) {
        // The cursor is behind the code and the 2-byte length: at 13 with length 4, the record
        // spans offsets 10 to 16. The end is a long long so the sum cannot overflow.
        int start = m_input.Offset() - 3;
        long long end = static_cast<long long>(m_input.Offset()) + std::max(length, 0);
        if (start < 0 || end > m_input.Capacity()) return;  // the record reaches past the bytes
        line.reserve(static_cast<size_t>(end - start) * 3 + 2);
        for (long long i = start; i < end; ++i) {
            line += ByteToHex(m_input.ByteAt(static_cast<int>(i)));
            line += ' ';
        }
    } else {
        line = ByteToHex(code);
        line += ' ';
    }
    line += "\r\n";
    ChargeText(line.size());
    m_listing.Append(line);
}

void CDecompileContext::WriteActionName(int code) {
    const char* name = ActionListingName(code);
    if (name) m_listing.Append(name);
    m_listing.Append("\r\n", 2);
}

// Ends with a space instead of a line break, so the caller can go on writing on the same line.
void CDecompileContext::WriteActionNameStart(int code) {
    const char* name = ActionListingName(code);
    if (name) m_listing.Append(name);
    m_listing.Append(" ", 1);
}

}  // namespace quillon
