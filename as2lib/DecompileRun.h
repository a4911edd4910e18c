// What one ReadAS run shares between its top-level context and every child context:
// the run's bytes and read offset, loop and break bookkeeping, the constant pool, the
// class being rebuilt and the work budget. Each run owns one; contexts hold a reference,
// so runs on several threads never meet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Containers.h"

namespace quillon {

// Limits that keep hostile input linear-ish in time and bounded in memory.
inline constexpr int kMaxNestingDepth = 40;              // child contexts below the top level
inline constexpr long long kMinWorkBudget = 200000;      // records dispatched per run, at least
inline constexpr long long kWorkPerInputByte = 64;       // ... plus this many per input byte
inline constexpr size_t kMaxValueText = 1u << 20;        // longest expression text kept
inline constexpr long long kMinTextBudget = 16ll << 20;  // bytes of text built per run, at least
inline constexpr long long kTextPerInputByte = 1024;

class CDecompileRun {
public:
    // A run over length bytes (none when bytes is null or length is not positive).
    // keepListing: whether the run returns the action listing; other runs build none.
    CDecompileRun(const uint8_t* bytes, int length, bool keepListing)
        : asCodePtr(bytes && length > 0 ? bytes : nullptr), asCodeLen(std::max(length, 0)), keepListing(keepListing) {
        const long long n = asCodeLen;
        workLeft = std::max(kMinWorkBudget, n * kWorkPerInputByte);
        textLeft = std::max(kMinTextBudget, n * kTextPerInputByte);
    }
    CDecompileRun(const CDecompileRun&) = delete;
    CDecompileRun& operator=(const CDecompileRun&) = delete;

    // ---- the run's bytes ---------------------------------------------------------------
    const uint8_t* asCodePtr = nullptr;
    int asCodeLen = 0;
    // Read offset within the run's bytes; every read and skip of any context adds to it
    // (the input streams move it through AddToRunOffset).
    int asCodeOffset = 0;
    // The byte at a run offset (0 outside the run's bytes).
    uint8_t ByteAt(int runOffset) const {
        if (!asCodePtr || runOffset < 0 || runOffset >= asCodeLen) return 0;
        return asCodePtr[runOffset];
    }

    // ---- loops, breaks and cases -------------------------------------------------------
    int blockBase = 0;
    int breakTarget = 0;
    uint8_t breakArmed = 0;
    int lastCaseTarget = 0;
    uint8_t forLoopOpen = 0;
    std::vector<int> loopStarts;
    std::vector<int> loopEnds;
    // The step at the end of a loop body that a continue jumps to (the i++ of a for
    // loop): the loop's end, the step's first byte, and the text the walk wrote for it
    // (the context that walked it and where its text started there).
    struct LoopStep {
        int loopEnd = 0;
        int start = 0;
        const void* writer = nullptr;
        int textStart = 0;
        std::string text;
    };
    std::vector<LoopStep> loopSteps;
    // The step of a loop that stands ahead of its test and is jumped over on the first
    // pass: the loop's end, the step's first byte and its length.
    struct StepAhead {
        int loopEnd = 0;
        int start = 0;
        int length = 0;
    };
    std::vector<StepAhead> stepsAhead;
    // Labelled blocks written around a try statement whose bodies jump past its end, and
    // around a catch or finally body that a jump leaves early: the block runs from
    // `start` to `end` (run offsets), and a jump to `end` from inside it is a break to
    // `name`. A body's label is named and written once a break uses it.
    struct BlockLabel {
        int start = 0;
        int end = 0;
        std::string name;
        bool aroundBody = false;
    };
    std::vector<BlockLabel> blockLabels;
    // The ends (run offsets) of the switch statements whose cases are being walked,
    // innermost last: a jump there is the case's break.
    std::vector<int> switchExits;
    // How many loops were open around each of those switches.
    std::vector<size_t> switchLoopDepths;
    // Loop headers carry a mark naming the loop's end (run offset); a break or continue
    // that must name its loop gives the loop a label, and the marks become "name: " for
    // loops with a label and nothing for the others once the text is complete.
    struct LoopLabel {
        int end = 0;
        std::string name;
    };
    std::vector<LoopLabel> loopLabels;
    static constexpr char kLoopMark = '\x01';
    static std::string LoopMark(int loopEnd) { return kLoopMark + std::to_string(loopEnd) + kLoopMark; }
    const std::string& LoopLabelName(int loopEnd) {
        for (const LoopLabel& l : loopLabels)
            if (l.end == loopEnd) return l.name;
        loopLabels.push_back({loopEnd, NewLabelName()});
        return loopLabels.back().name;
    }
    // The text with each loop mark replaced.
    std::string ResolveLoopMarks(const std::string& text) const {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const size_t close = text[i] == kLoopMark ? text.find(kLoopMark, i + 1) : std::string::npos;
            const bool mark = close != std::string::npos && close > i + 1 &&
                              std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                          text.begin() + static_cast<std::ptrdiff_t>(close),
                                          [](char c) { return c >= '0' && c <= '9'; });
            if (!mark) {
                out += text[i];
                continue;
            }
            const int end = std::atoi(text.c_str() + i + 1);
            for (const LoopLabel& l : loopLabels)
                if (l.end == end) out += l.name + ": ";
            i = close;
        }
        return out;
    }
    // Jumps (run offsets) that end a body and go where the body's walk ends anyway (the
    // jump of a try body over its catch body), walked with the body because a test
    // before them branches over them: they write nothing.
    std::vector<int> bodyEndJumps;
    int labelsNamed = 0;
    int thrownNamed = 0;
    std::string NewLabelName() { return "label" + std::to_string(++labelsNamed); }
    // The name a rebuilt catch clause gives the error it throws on.
    std::string NewThrownName() { return "thrown" + std::to_string(++thrownNamed); }
    // Loops being walked a second time, one inside the other (see ControlFlow.cpp).
    int loopRewalks = 0;
    // Run offsets where the do-while bodies being walked again end (their closing If).
    std::vector<int> doWhileRewalkEnds;
    // Frame-loaded tests nested inside each other (see TimelineActions.cpp).
    int frameLoadedDepth = 0;

    // ---- pools and the class being rebuilt ---------------------------------------------
    CConstantPool constantPool;
    CConstantPool classRegisters;
    CConstantPool classMembers;
    CConstantPool classMethods;
    std::string classHeader;
    std::string classHeaderAlt;

    const bool keepListing;

    // ---- work budget ---------------------------------------------------------------------
    // Records left to dispatch and bytes of text left to build. When either runs out the
    // run stops: every walk ends at its next record.
    long long workLeft = 0;
    long long textLeft = 0;
    bool stopped = false;
    bool Stopped() const { return stopped; }
    // Counts one dispatched record; false once the run has stopped.
    bool ChargeRecord() {
        if (--workLeft < 0) stopped = true;
        return !stopped;
    }
    // Charges built text; false once the budget is gone.
    bool ChargeText(size_t bytes) {
        textLeft -= static_cast<long long>(bytes);
        if (textLeft < 0) stopped = true;
        return !stopped;
    }

    // The values a look-ahead walk may change and that must not outlive it; Restore
    // puts them back.
    class Snapshot {
    public:
        explicit Snapshot(CDecompileRun& run)
            : m_run(run),
              m_asCodeOffset(run.asCodeOffset),
              m_blockBase(run.blockBase),
              m_breakTarget(run.breakTarget),
              m_breakArmed(run.breakArmed),
              m_lastCaseTarget(run.lastCaseTarget),
              m_forLoopOpen(run.forLoopOpen),
              m_loopStarts(run.loopStarts.size()),
              m_loopEnds(run.loopEnds.size()) {}
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        void Restore() const {
            m_run.asCodeOffset = m_asCodeOffset;
            m_run.blockBase = m_blockBase;
            m_run.breakTarget = m_breakTarget;
            m_run.breakArmed = m_breakArmed;
            m_run.lastCaseTarget = m_lastCaseTarget;
            m_run.forLoopOpen = m_forLoopOpen;
            if (m_run.loopStarts.size() > m_loopStarts) m_run.loopStarts.resize(m_loopStarts);
            if (m_run.loopEnds.size() > m_loopEnds) m_run.loopEnds.resize(m_loopEnds);
        }

    private:
        CDecompileRun& m_run;
        int m_asCodeOffset;
        int m_blockBase;
        int m_breakTarget;
        uint8_t m_breakArmed;
        int m_lastCaseTarget;
        uint8_t m_forLoopOpen;
        size_t m_loopStarts;
        size_t m_loopEnds;
    };
};

}  // namespace quillon
