// Timeline and movie-control actions: frame navigation, frame-loaded tests, tellTarget
// blocks, dragging, duplicating and removing clips, trace and the SWF 4 call. All of
// them write statements or block lines; none pushes a value.
#include <cstdlib>

#include "DecompileContext.h"

namespace quillon {

namespace {

// The frame-loaded tests decompile the records they guard in the same context; a chain
// of such records nests without child contexts, so the depth is capped here.
constexpr int kMaxFrameLoadedDepth = 32;

}  // namespace

bool CDecompileContext::ActionEnd() {
    WriteActionName(kActionEnd);
    // A tellTarget block that the actions never closed ends with them.
    for (; m_tellTargetCount > 0; --m_tellTargetCount) EmitLine("}", "\r\n");
    // Inside a function body, the actions stop here: the function returns (an End that
    // closes the body is its natural end).
    const bool beforeBodyEnd =
        m_functionEndRun >= 0 ? m_run.asCodeOffset < m_functionEndRun : Offset() < m_input.Capacity();
    if (m_inFunction && beforeBodyEnd) EmitLine("return;", "\r\n");
    m_skipFlush = true;
    return true;
}

bool CDecompileContext::SetFixedStatement(int code, const char* statement) {
    WriteActionName(code);
    m_statement = statement;
    return true;
}

bool CDecompileContext::ActionNextFrame() { return SetFixedStatement(kActionNextFrame, "nextFrame()"); }
bool CDecompileContext::ActionPrevFrame() { return SetFixedStatement(kActionPrevFrame, "prevFrame()"); }
bool CDecompileContext::ActionPlay() { return SetFixedStatement(kActionPlay, "play()"); }
bool CDecompileContext::ActionStop() { return SetFixedStatement(kActionStop, "stop()"); }
bool CDecompileContext::ActionToggleQuality() { return SetFixedStatement(kActionToggleQuality, "toggleHighQuality()"); }
bool CDecompileContext::ActionStopSounds() { return SetFixedStatement(kActionStopSounds, "stopAllSounds()"); }
bool CDecompileContext::ActionEndDrag() { return SetFixedStatement(kActionEndDrag, "stopDrag()"); }

bool CDecompileContext::ActionRemoveSprite() {
    WriteActionName(kActionRemoveSprite);
    if (!HasValues(1)) return true;
    std::string target = PopValue();
    DropOrigins(1);
    m_statement = "removeMovieClip (" + target + ")";
    return true;
}

bool CDecompileContext::ActionCall() {
    WriteActionNameStart(kActionCall);
    if (SkipWithoutValues(1)) return true;
    std::string frame = PopValue();
    DropOrigins(1);
    m_statement = "call (" + frame + ")";
    SkipRecordData();
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionTrace() {
    WriteActionName(kActionTrace);
    if (!HasValues(1)) return true;
    std::string v = PopValue();
    DropOrigins(1);
    if (v.empty()) {
        m_statement = "trace ";
    } else if (v.front() != '(' || v.back() != ')') {
        m_statement = "trace (" + v + ")";
    } else {
        std::string inner = v.substr(1, v.size() - 2);
        m_statement = NeedsParentheses(inner) ? "trace (" + v + ")" : "trace " + v;
    }
    return true;
}

bool CDecompileContext::ActionStartDrag() {
    WriteActionName(kActionStartDrag);
    if (!HasValues(3)) return true;
    std::string target = PopValue();
    std::string lock = PopValue();
    std::string constrain = PopValue();
    DropOrigins(3);
    UnquoteName(lock);
    UnquoteName(constrain);
    int lockValue = 0;
    int constrainValue = 0;
    if (!ParseIntText(lock, lockValue)) lockValue = 0;
    if (!ParseIntText(constrain, constrainValue)) constrainValue = 0;
    std::string text = "startDrag (" + target + (lockValue == 0 ? ",false" : ",true");
    if (constrainValue != 0 && HasValues(4)) {
        std::string y2 = PopValue();
        std::string x2 = PopValue();
        std::string y1 = PopValue();
        std::string x1 = PopValue();
        DropOrigins(4);
        text += "," + x1 + "," + y1 + "," + x2 + "," + y2;
    }
    text += ")";
    m_statement = std::move(text);
    return true;
}

bool CDecompileContext::ActionCloneSprite() {
    WriteActionName(kActionCloneSprite);
    if (!HasValues(3)) return true;
    std::string depth = PopValue();
    std::string target = PopValue();
    std::string source = PopValue();
    DropOrigins(3);
    // The compilers add the 16384 of the reserved depths to the depth the script gave:
    // "x + 16384" shows x. A sum without that offset is the script's own depth.
    size_t plus = depth.rfind('+');
    if (plus != std::string::npos) {
        std::string_view offset = std::string_view(depth).substr(plus + 1);
        while (!offset.empty() && offset.front() == ' ') offset.remove_prefix(1);
        if (offset == "16384") {
            size_t end = plus;
            while (end > 0 && depth[end - 1] == ' ') --end;
            depth.resize(end);
        }
    } else {
        std::string copy = depth;
        UnquoteName(copy);
        if (MatchNumberPattern(copy)) {
            double value = std::strtod(copy.c_str(), nullptr) - 16384.0;
            std::string text = FormatNumber(value, 20);
            if (!text.empty() && text.back() == '.') text.pop_back();
            depth = text;
        }
    }
    m_statement = "duplicateMovieClip (" + source + "," + target + "," + depth + ")";
    return true;
}

// A goto right before a Play record is one gotoAndPlay statement that takes the Play
// with it; otherwise the goto stops.
static void GotoStatement(CDecompileContext& ctx, const std::string& frame) {
    if (ctx.PeekInput(0) == kActionPlay) {
        ctx.m_statement = "gotoAndPlay(" + frame + ")";
        ctx.SkipInput(1);
    } else {
        ctx.m_statement = "gotoAndStop(" + frame + ")";
    }
}

bool CDecompileContext::ActionGotoFrame() {
    WriteActionNameStart(kActionGotoFrame);
    int frame = ReadU16();
    std::string text = std::to_string(static_cast<int16_t>(static_cast<uint16_t>(frame + 1)));
    WriteListingText(text);
    GotoStatement(*this, text);
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionGoToLabel() {
    WriteActionNameStart(kActionGoToLabel);
    std::string label;
    ReadString(label);
    WriteListingText(label);
    GotoStatement(*this, "\"" + label + "\"");
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionGotoFrame2() {
    WriteActionNameStart(kActionGotoFrame2);
    if (SkipWithoutValues(1)) return true;
    std::string frame = PopValue();
    DropOrigins(1);
    int flags = ReadU8();
    int bias = 0;
    if (flags & 0x02) bias = ReadS16();
    UnquoteName(frame);
    std::string text = (flags & 0x01) ? "gotoAndPlay(" : "gotoAndStop(";
    text += frame;
    if (bias != 0) text += "+" + std::to_string(bias);
    text += ")";
    m_statement = std::move(text);
    EndListingLine();
    return true;
}

// Decompiles the count records guarded by a frame-loaded test one level deeper.
static void GuardedRecords(CDecompileContext& ctx, int count) {
    if (count == 0) return;
    int& depth = ctx.m_run.frameLoadedDepth;
    if (depth >= kMaxFrameLoadedDepth) return;
    ++depth;
    ++ctx.m_indent;
    ctx.DecompileNextActions(nullptr, count);
    --ctx.m_indent;
    --depth;
}

bool CDecompileContext::ActionWaitForFrame() {
    WriteActionNameStart(kActionWaitForFrame);
    int frame = ReadU16();
    int skip = ReadU8();
    WriteListingText(std::to_string(frame));
    EndListingLine();
    EmitLine("ifFrameLoaded ( " + std::to_string(frame) + ") {", "\r\n");
    GuardedRecords(*this, skip);
    EmitLine("}", "\r\n");
    return true;
}

bool CDecompileContext::ActionWaitForFrame2() {
    WriteActionNameStart(kActionWaitForFrame2);
    if (SkipWithoutValues(1)) return true;
    std::string frame = PopValue();
    DropOrigins(1);
    size_t plus = frame.rfind('+');
    if (plus != std::string::npos && MatchZeroPattern(std::string_view(frame).substr(plus + 1))) {
        frame.resize(plus);
        while (!frame.empty() && frame.back() == ' ') frame.pop_back();
    }
    WriteListingText(frame);
    EndListingLine();
    EmitLine("ifFrameLoaded (" + frame + ") {", "\r\n");
    int skip = ReadU8();
    if (PeekInput(0) == kActionPrevFrame) SkipInput(1);
    GuardedRecords(*this, skip);
    EmitLine("}", "\r\n");
    return true;
}

// Opens a tellTarget block, or closes the open one for an empty target.
// The player keeps one current target, so a new target ends the block of the one before.
static void TellTarget(CDecompileContext& ctx, const std::string& target) {
    if (ctx.m_tellTargetCount > 0) {
        ctx.EmitLine("}", "\r\n");
        --ctx.m_tellTargetCount;
        if (target.empty()) return;
    }
    ctx.EmitLine("tellTarget(\"" + target + "\")", "{\r\n");
    ++ctx.m_tellTargetCount;
}

bool CDecompileContext::ActionSetTarget() {
    WriteActionNameStart(kActionSetTarget);
    std::string target;
    ReadString(target);
    WriteListingText(target);
    TellTarget(*this, target);
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionSetTarget2() {
    WriteActionName(kActionSetTarget2);
    if (!HasValues(1)) return true;
    std::string target = PopValue();
    DropOrigins(1);
    WriteListingText(target);
    UnquoteName(target);
    TellTarget(*this, target);
    EndListingLine();
    return true;
}

}  // namespace quillon
