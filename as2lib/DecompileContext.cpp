// Construction of contexts and the small helpers that every handler shares (bounded
// reads, value pushes).
#include "DecompileContext.h"

#include <algorithm>
#include <cstring>

namespace quillon {

// Sets up a walk over one byte range and moves nested bodies between contexts. Operands are read
// low byte first from m_input, and finished texts go onto m_valueStack while their origins go onto
// the separate m_originTags, so handlers must keep the two in step. For a nested body, MakeChild
// builds a context at the current cursor without moving it, the child walks its bytes, and
// MergeChild then takes over its text and moves this cursor past the range.
CDecompileContext::CDecompileContext(CDecompileRun& run, const uint8_t* bytes, int length, int swfVersion,
                                     uint8_t inFunction)
    : m_inFunction(inFunction), m_swfVersion(swfVersion), m_run(run) {
    // Each context of a run is given the same offset counter, so a child's reads also move the run
    // offset its parent sees.
    m_input.InitInput(bytes, length, 1, &run.asCodeOffset);
    m_source.InitOutput(2);
    m_source.Allocate(1024);
    m_listing.InitOutput(3);
    m_listing.Allocate(1024);
    m_listing.SetDiscard(!run.keepListing);
}

CDecompileContext::~CDecompileContext() {
    m_source.Release();
    m_listing.Release();
    m_input.Release();
}

int CDecompileContext::CodeBack(int back) const {
    if (back < 1) return 0;
    size_t n = m_codesSeen.size();
    // With three codes seen, back 3 gives the first one and back 4 gives 0.
    if (static_cast<size_t>(back) > n) return 0;
    return m_codesSeen[n - static_cast<size_t>(back)];
}

uint8_t CDecompileContext::ReadU8() {
    uint8_t v = 0;
    m_input.Read(&v, 1, 1);
    return v;
}

uint16_t CDecompileContext::ReadU16() {
    // Zeroed first, so a byte that Read does not fill counts as 0. The bytes 0xFE 0xFF give
    // 0xFFFE, which ReadS16 turns into -2.
    uint8_t b[2] = {0, 0};
    m_input.Read(b, 1, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int16_t CDecompileContext::ReadS16() { return static_cast<int16_t>(ReadU16()); }

uint32_t CDecompileContext::ReadU32() {
    uint8_t b[4] = {0, 0, 0, 0};
    m_input.Read(b, 1, 4);
    // Widened before shifting: a top byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

int32_t CDecompileContext::ReadS32() { return static_cast<int32_t>(ReadU32()); }

void CDecompileContext::SkipRecordData(int consumed) {
    int left = m_actionLength - consumed;
    if (left > 0) SkipInput(left);
}

void CDecompileContext::PushValue(std::string text, ValueOrigin origin, int kind) {
    if (text.size() > kMaxValueText) text.resize(kMaxValueText);
    // The extra 1 makes even an empty text cost something, so endless pushes still use up the
    // budget.
    ChargeText(text.size() + 1);
    m_valueStack.PushWithValue(std::move(text), kind);
    m_originTags.Push(origin);
}

std::string CDecompileContext::PopValue() {
    std::string out;
    // Takes the text only; its origin stays on m_originTags until the caller drops it.
    m_valueStack.Pop(out);
    return out;
}

void CDecompileContext::DropOrigins(int n) {
    for (int i = 0; i < n; ++i) m_originTags.Drop();
}

std::string OriginText(ValueOrigin origin) {
    switch (origin) {
        case ValueOrigin::kNone: return std::string();
        case ValueOrigin::kPushRegister: return "ActionPush register";
        case ValueOrigin::kConditionalExpression: return "ConditionProcess result";
        case ValueOrigin::kFunctionValue: return "Push AnonyousFunction result";
// Expands to one case per entry of the included list, so a new action there needs no edit here.
#define ACTION(Name, code, listingName, refusedWhenSilent) \
    case ValueOrigin::k##Name: return std::string(listingName) + " result";
#include "ActionCodes.def"
    }
    return std::string();
}

std::string CDecompileContext::Paren(const std::string& x) {
    // A string literal is one operand already: "5" + x, not ("5") + x.
    if (!NeedsParentheses(x) || IsStringLiteral(x)) return x;
    std::string out;
    out.reserve(x.size() + 2);
    out += '(';
    out += x;
    out += ')';
    return out;
}

// ---- children -------------------------------------------------------------------------

int CDecompileContext::ClampToInput(int length) const {
    if (length <= 0) return 0;
    // With 100 bytes, the cursor at 90 and a length of 20, the result is 10.
    int left = m_input.Capacity() - m_input.Offset();
    if (left <= 0) return 0;
    return std::min(length, left);
}

std::unique_ptr<CDecompileContext> CDecompileContext::MakeChild(int length) {
    if (m_depth + 1 > kMaxNestingDepth) return nullptr;
    int n = ClampToInput(length);
    const uint8_t* start = (n > 0 && m_input.Base()) ? m_input.Base() + m_input.Offset() : nullptr;
    auto child = std::make_unique<CDecompileContext>(m_run, start, n, m_swfVersion, m_inFunction);
    CDecompileContext& c = *child;
    c.m_depth = m_depth + 1;
    // Must be noted before the child reads anything, since MergeChild computes the final run
    // offset from it.
    c.m_runStart = m_run.asCodeOffset;
    c.m_function2Registers.CopyFrom(m_function2Registers);
    c.m_registerNames.CopyFrom(m_registerNames);
    c.m_localNames.CopyFrom(m_localNames);  // registers hold their values in nested blocks too
    c.m_indent = m_indent;
    c.m_inFunction = m_inFunction;
    c.m_inFunction2 = m_inFunction2;
    c.m_forPending = m_forPending;
    c.m_inClass = m_inClass;
    c.m_constructorDone = m_constructorDone;
    c.m_classEnd = m_classEnd;
    c.m_loopEnd = m_loopEnd;
    c.m_inInterface = m_inInterface;
    c.m_catchInRegister = m_catchInRegister;
    c.m_catchRegister = m_catchRegister;
    c.m_functionEndRun = m_functionEndRun;
    c.m_newArrayStored = m_newArrayStored;
    c.m_isChild = 1;
    // m_inLoop itself is not handed down: the child starts with 0 and learns of the loop through
    // m_childOfLoop and the deeper indentation.
    if (m_inLoop) {
        c.m_indent = m_indent + 1;
        c.m_childOfLoop = 1;
    }
    return child;
}

void CDecompileContext::MergeChild(CDecompileContext& child, int length, bool appendSource) {
    m_useHeaderAlt = child.m_useHeaderAlt;
    m_breakWritten = child.m_breakWritten;
    if (appendSource) {
        ChargeText(static_cast<size_t>(child.m_source.Length()));
        m_source.Append(child.m_source.Str());
    }
    // The listing is taken over even when the caller does not want the child's source text.
    m_listing.Append(child.m_listing.Str());
    int n = std::max(0, length);
    m_input.Advance(n);
    // The child's walk read one byte past its range; the run offset stands at the end
    // of the range, whatever the child's records did with it.
    m_run.asCodeOffset = child.m_runStart + n;
}

}  // namespace quillon
