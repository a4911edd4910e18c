// The state of one ActionScript 1/2 decompilation: one context per run plus one child
// context per nested body. The action dispatcher, the front ends, the value helpers and
// the control-flow reconstruction are all members of CDecompileContext.
//
// Source text is built straight from text templates: every value on m_valueStack is a
// finished ActionScript text, and m_originTags says where each value came from.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ActionCodes.h"
#include "Containers.h"
#include "DecompileRun.h"
#include "ValueOrigin.h"

namespace quillon {

class CDecompileContext {
public:
    // A context over length bytes of the run (the whole run for the top level, a nested
    // body for a child).
    CDecompileContext(CDecompileRun& run, const uint8_t* bytes, int length, int swfVersion, uint8_t inFunction);
    ~CDecompileContext();
    CDecompileContext(const CDecompileContext&) = delete;
    CDecompileContext& operator=(const CDecompileContext&) = delete;

    // ---- members (order as in the run context) -------------------------------------
    CTextStack m_valueStack;
    CActionNameList m_actionNames;
    uint8_t m_actionCode = 0;
    std::string m_statement;
    std::string m_condition;
    int m_actionLength = 0;
    CBlockEndStack m_blockEnds;
    int m_indent = 0;
    int m_prevActionCode = 0;
    int m_actionCount = 0;
    uint8_t m_silent = 0;
    // Branches a silent walk of a value passes (the tests of the conditional values nested
    // in it); past them the walk fails and the range is no value.
    static constexpr uint8_t kMostSilentBranches = 64;
    // A silent walk steps over a function literal: only its value counts there, not the
    // text of its body.
    bool SkipFunctionLiteral();
    uint8_t m_silentBranches = 0;
    CByteStream m_input;
    // The registers a Push of m_input reads, found by one scan when first asked.
    mutable std::optional<std::bitset<256>> m_registersPushed;
    CByteStream m_source;
    CByteStream m_listing;
    int m_conditionOpen = 0;
    int m_switchState = 1;
    int m_caseEnd = 0;
    CLabelQueue m_caseLabels;
    uint8_t m_defaultDone = 0;
    int m_defaultOffset = 0;
    int m_inLoop = 0;
    uint8_t m_inFunction2 = 0;
    uint8_t m_inFunction = 0;
    uint8_t m_enumerateSeen = 0;
    uint8_t m_enumerate2Seen = 0;
    CConstantPool m_function2Registers;
    CConstantPool m_registerNames;
    CConstantPool m_localNames;
    int m_loopConditionOpen = 0;
    // The open && / || chain in m_condition: brackets opened where its join changed, and
    // its last join (0 none, 1 &&, 2 ||).
    // The closer of the else block that an "else if" header took the place of.
    std::pair<int, int> m_elseCloser{0, 0};
    int m_chainBrackets = 0;
    int m_chainJoin = 0;
    // Where the header of the while loop being built starts in m_source (-1: none).
    int m_loopHeaderAt = -1;
    uint8_t m_doWhilePending = 0;
    uint8_t m_isChild = 0;
    int m_loopEnd = 0;
    int m_forStart = 0;
    COriginStack m_originTags;
    uint8_t m_forPending = 0;
    int m_tellTargetCount = 0;
    uint8_t m_childOfLoop = 0;
    uint8_t m_inClass = 0;
    uint8_t m_constructorDone = 0;
    int m_classEnd = 0;
    uint8_t m_inInterface = 0;
    uint8_t m_constructorNameDiffers = 0;
    uint8_t m_catchInRegister = 0;
    int m_catchRegister = -1;  // the register of the catch clause being walked
    // Run offset where the function body being walked ends (-1: not known); an End
    // before it returns from the function, also from inside a nested block.
    int m_functionEndRun = -1;
    uint8_t m_newArrayStored = 0;
    int m_lastStoredRegister = -1;  // the register of the latest ActionStoreRegister
    uint8_t m_useHeaderAlt = 0;
    uint8_t m_breakWritten = 0;
    int m_swfVersion = 0;
    uint8_t m_caseEndHandled = 0;
    CJumpTarget m_jumpTarget;
    CRegisterPatternCheck m_registerPattern;
    std::vector<int> m_codesSeen;

    // Set by a handler that ends without the statement flush (End, ConstantPool, With,
    // If, DefineFunction, DefineFunction2, some paths of Jump). DispatchAction clears it.
    bool m_skipFlush = false;
    // Nesting depth of this context (0 for the top level).
    int m_depth = 0;
    // Run offset at which a child context was built (MergeChild restores from it).
    int m_runStart = 0;

    // ---- the run this context belongs to ------------------------------------------------
    CDecompileRun& m_run;
    bool RunStopped() const { return m_run.Stopped(); }
    // The byte at a run offset (0 outside the run's bytes).
    uint8_t RunByte(int runOffset) const { return m_run.ByteAt(runOffset); }
    // Charges text built outside PushValue (source lines); false once the budget is gone.
    bool ChargeText(size_t bytes) { return m_run.ChargeText(bytes); }

    // ---- front ends and nested walks (ActionStream.cpp) -----------------------------
    bool DecompileActionRecords();
    bool DecompileActionRange(const uint8_t* start, int length);
    bool DecompileNextActions(const uint8_t* start, int count);
    void DecompileNestedBlock(const uint8_t* start, int length);
    void DecompileButtonCondActions();
    void DecompileClipActions();
    static std::string ButtonConditionText(uint8_t flags, uint8_t keyByte);
    // flags: the record's first flag bytes (byte 3 only above version 5; 0 below).
    // Sets prefixKind to 1 "onClipEvent(" or 2 "on(" and returns the event text; returns
    // "" and leaves prefixKind when no flag is set.
    static std::string ClipEventText(const uint8_t flags[4], uint8_t keyCode, int& prefixKind);
    void WriteActionBytes(int code, int length);
    // The listing line of an action without operands: its name.
    void WriteActionName(int code);
    // Starts the listing line of an action whose operands follow: its name and a blank.
    void WriteActionNameStart(int code);
    // After a record: moves the cursor just past recordStart when a handler left it at
    // or before the record's first byte.
    void StepPastRecordStart(int recordStart);
    // One record of a walk whose code byte was just read at recordStart: counts it, reads
    // its length, lists its bytes, runs its handler and closes the blocks it ended.
    void DecompileRecord(int code, int recordStart);

    // Builds a child context over length bytes at the input cursor, clamped to what is
    // left of this context's bytes, inheriting what nested bodies inherit. Returns
    // nullptr when the nesting cap is reached (the caller then skips the bytes).
    std::unique_ptr<CDecompileContext> MakeChild(int length);
    // The length clamped to the bytes left after the input cursor (0 when negative).
    int ClampToInput(int length) const;
    // Hands a finished child back: m_useHeaderAlt, m_breakWritten, the listing, the
    // cursor moves past the child's range and the run offset gives back the one byte
    // that the child's walk read past its range.
    void MergeChild(CDecompileContext& child, int length, bool appendSource);

    // ---- dispatcher (Dispatch.cpp) ---------------------------------------------------
    bool DispatchAction(int code);

    // Helpers for handlers.
    int Offset() const { return m_input.Offset(); }
    // The byte at cursor + delta in this context's bytes (0 outside).
    uint8_t PeekInput(int delta = 0) const { return m_input.Peek(delta); }
    // The byte at an offset from the start of this context's bytes (0 outside).
    uint8_t InputByte(int offset) const { return m_input.ByteAt(offset); }
    // The signed 16-bit value (little-endian) at an offset from the start of this
    // context's bytes; bytes outside count as 0.
    int InputS16(int offset) const {
        return static_cast<int16_t>(static_cast<uint16_t>(InputByte(offset) | (InputByte(offset + 1) << 8)));
    }
    // The unsigned 16-bit value (little-endian) at an offset; bytes outside count as 0.
    int InputU16(int offset) const { return InputByte(offset) | (InputByte(offset + 1) << 8); }
    // Codes of the records handled before: back 1 = the current record, 2 the previous,
    // 3 the one before it ... (0 when there is none).
    int CodeBack(int back) const;
    uint8_t ReadU8();
    uint16_t ReadU16();
    int16_t ReadS16();
    uint32_t ReadU32();
    int32_t ReadS32();
    void SkipInput(int n) { m_input.Skip(n, 1); }
    // Steps over the rest of the current record's data (used by guarded record actions).
    void SkipRecordData(int consumed = 0);
    bool HasValues(int n) const { return n <= 0 || m_valueStack.Count() >= n; }
    // A record with operand data whose values are missing: steps over its data and ends
    // its listing line. Answers whether that happened.
    bool SkipWithoutValues(int n) {
        if (HasValues(n)) return false;
        SkipRecordData();
        EndListingLine();
        return true;
    }
    // Pushes a value with its origin; texts longer than kMaxValueText are cut and the
    // text budget of the run is charged.
    void PushValue(std::string text, ValueOrigin origin, int kind = -1);
    void PushOrigin(ValueOrigin origin) { m_originTags.Push(origin); }
    bool PopValue(std::string& out) { return m_valueStack.Pop(out); }
    std::string PopValue();
    void DropOrigins(int n);
    ValueOrigin TopOrigin() const { return m_originTags.Top(); }
    // "x--" / "x++" (or "--x" / "++x") whose old value x was read before the step and
    // still waits on the stack, `depth` entries below the top: that value becomes the
    // post-step expression ("while (i-- > 0)"), and no statement is needed. Answers
    // whether it was folded.
    bool FoldStepIntoOldValue(int depth, const std::string& step);
    // One SetMember's parts, as the statement writer needs them.
    struct MemberStore {
        std::string object, member, memberText, value;
        bool computed, literalMember, memberFromRegister;
    };
    void WriteMemberStore(const MemberStore& s);
    bool AccessorCall(const std::string& object, const std::string& member, int count);
    std::string SelfMember(const std::string& name) const;
    void NameCatchRegister(int r);
    // The end of a switch whose default stands among its cases: past the label at
    // lastLabel, where the breaks of the cases before it go (a jump farther on is a
    // continue); else as far as the jumps of the last case go; the end of the walk when
    // no case breaks out.
    int SwitchEndPastLabels(int lastLabel) const;
    // The nearest target past lastLabel of the jumps between here and lastLabel (the
    // breaks of the cases before it); past the end of the bytes when there is none.
    int NearestJumpPastLabels(int lastLabel) const;
    // Whether a forward jump to runTarget is a continue that goes to the step at the
    // end of the innermost loop's body (a for loop's i++); notes the step when it is.
    bool JumpsToLoopStep(long long runTarget);
    // Whether the records from pos on are more switch case tests or the jump past them.
    bool OpensSwitchTests(int pos) const;
    // Notes that a continue of the innermost loop goes to the step at runTarget.
    void NoteLoopStep(int runTarget);
    // A continue goes to runTarget, the step of the loop ending at loopEnd: the step then
    // moves into a for header.
    void NoteStepOfLoop(int loopEnd, int runTarget);
    // Notes where the walk writes the text of a noted loop step that starts at runOffset,
    // and takes that text when the walk ends.
    void MarkLoopStepText(int runOffset);
    void TakeLoopStepText();
    // After the body of the while loop that ends at loopEnd: when a continue in it goes
    // to the step at its end, the step moves into a for header ("for(;c;i++){").
    void MoveLoopStepToHeader(int loopEnd, int headerEnd);
    // A forward jump over a loop's step to its test (the step runs after the body): notes
    // the step and steps over it. Answers whether the jump was one.
    bool SkipStepAheadOfTest(int offset);
    // After the body of the loop that ends at loopEnd: writes the step noted for it.
    void AppendStepAheadOfTest(int loopEnd);
    // "(" + x + ")" when NeedsParentheses says so.
    static std::string Paren(const std::string& x);
    void WriteListingText(std::string_view text) { m_listing.Append(text); }
    void EndListingLine() { m_listing.Append("\r\n", 2); }

    // ---- value and text helpers (TextHelpers.cpp) ------------------------------------
    int ReadString(std::string& out);
    bool ReadDouble(double& out);
    static int16_t BytesToInt16(const uint8_t* bytes, int count);
    static bool ParseIntText(std::string_view text, int& out);
    static void IntToText(int value, std::string& out);
    static void FormatDecimal(unsigned value, std::string& buffer);
    static char HexDigit(int value);
    static std::string ByteToHex(int value);
    static void FixFloatSpecials(std::string& buffer);
    static bool IsZeroText(std::string_view text);
    static void TrimZeroText(std::string& text);
    static bool IsNumberText(std::string_view text);
    // Removes the first occurrence of part; false when there is none.
    static bool EraseFirst(std::string& text, std::string_view part);
    // Number text with the given significant digits ("1." for 1, "1.e+020" for 1e20).
    static std::string FormatNumber(double value, int digits, int maxExact = 17);
    // A pushed number's text, with as many digits as the double needs to be read back.
    static std::string PushedNumberText(double value);
    void EmitLine(std::string_view text, std::string_view tail);
    void EmitStatementLine(std::string_view text);
    static void NegateCondition(std::string& buffer);
    static bool NeedsParentheses(std::string_view text);
    static bool NeedsOuterParentheses(const char* text);
    static bool IsEmptyValue(std::string_view text);
    static bool IsMeaningfulValue(std::string_view text);
    bool IsNotComparison() const;
    static void UnquoteIdentifier(std::string& buffer);
    static void UnquoteName(std::string& text);
    // The bare name of a variable, local, function or class pushed as a string literal:
    // one name (no path) in its identifier form, so that every name can stand bare and
    // the same name reads the same everywhere; a path or any other value as UnquoteName
    // leaves it.
    static std::string BareName(const std::string& value);
    // The identifier form of a name read with ReadString; an empty name stays empty.
    static std::string BareNameOfText(const std::string& literalText);
    static bool StripPrefix(std::string& buffer, std::string_view prefix, bool remove);
    static bool ContainsText(std::string_view text, std::string_view part);
    void FixAccessorName(std::string& buffer) const;
    static void PrefixNot(std::string& text);
    // The text as an operand of && (andJoin) or ||: bracketed when an operator in it binds
    // looser than the join.
    static std::string ChainOperand(const std::string& text, bool andJoin);
    // Where the string literal that opens at text[open] closes (text.size() when it does not).
    static size_t QuotedEnd(const std::string& text, size_t open);
    // Whether the whole text is one bracketed group: "(a==b)", not "(a)!=b" or "(a)+(b)".
    static bool IsWrapped(const std::string& text);
    // The text inside the bracketed group that is the whole text; false when it is none.
    static bool StripParentheses(const std::string& text, std::string& out);
    static bool StripQuotes(const std::string& text, std::string& out);
    static bool TextBeforeChar(const std::string& text, char c, std::string& out);
    static bool TextAfter(const std::string& text, std::string_view separator, std::string& out, bool first);
    static void CutAtSemicolon(std::string& text);
    static bool FindAndErase(std::string& text, std::string_view part, bool erase);

    // The three Perl-syntax patterns (Patterns.cpp, PCRE2):
    //   "^[+-]?\d+(?:\.\d*)?$", "^[_$a-zA-Z][_$a-zA-Z0-9]*$", "^\s*0\s*$".
    static bool MatchNumberPattern(std::string_view text);
    static bool MatchIdentifierPattern(std::string_view text);
    // A name that may stand after a dot: letters (bytes above 0x7F count as letters of
    // the converted text), digits, "_" and "$", not starting with a digit, no reserved
    // word.
    static bool IsIdentifierName(std::string_view text);
    // Whether the text is one string literal: quoted at both ends, no quote between
    // that is not escaped.
    static bool IsStringLiteral(std::string_view text);
    // The member part of o.name / o["na me"] / o[expr] for a member text as it was
    // on the stack (a string literal keeps its quotes where it cannot stand after a dot).
    static std::string MemberSuffix(const std::string& member);
    // A number as the decompiler writes one: "5", "-2.5", "1.e+020".
    static bool IsNumberLiteral(std::string_view text);
    // The object of a member access: a number literal gets parentheses ("(5).x").
    static std::string MemberReceiver(const std::string& object);
    static bool MatchZeroPattern(std::string_view text);

    // ---- handlers: expression operators (Operators.cpp) -------------------------------
    bool ActionAdd();
    bool ActionSubtract();
    bool ActionMultiply();
    bool ActionDivide();
    bool ActionEquals();
    bool ActionLess();
    bool ActionAnd();
    bool ActionOr();
    bool ActionNot();
    bool ActionStringEquals();
    bool ActionStringLength();
    bool ActionStringExtract();
    bool ActionToInteger();
    bool ActionStringAdd();
    bool ActionStringLess();
    bool ActionCastOp();
    bool ActionRandomNumber();
    bool ActionMBStringLength();
    bool ActionCharToAscii();
    bool ActionAsciiToChar();
    bool ActionGetTime();
    bool ActionMBStringExtract();
    bool ActionMBCharToAscii();
    bool ActionMBAsciiToChar();
    bool ActionModulo();
    bool ActionTypeOf();
    bool ActionAdd2();
    bool ActionLess2();
    bool ActionEquals2();
    bool ActionToNumber();
    bool ActionToString();
    bool ActionPushDuplicate();
    bool ActionStackSwap();
    bool ActionInstanceOf();
    bool ActionBitAnd();
    bool ActionBitOr();
    bool ActionBitXor();
    bool ActionBitLShift();
    bool ActionBitRShift();
    bool ActionBitURShift();
    bool ActionStrictEquals();
    bool ActionGreater();
    bool ActionStringGreater();

    // ---- handlers: push values, constant pool, registers (PushValues.cpp) -------------
    bool ActionPush();
    bool ActionConstantPool();
    bool ActionStoreRegister();
    int RegisterReadsAhead(int r) const;
    void WalkForInBody(const std::string& head);
    // Where a break of the for-in loop ending at run offset `end` jumps: the drain of the
    // enumerated names before that end, when there is one.
    int ForInBreakTarget(int end) const;
    std::string CaughtRegisterText();
    bool ForInOverRegister();

    // =====================================================================================
    // Defined by the control-flow and action-family sources (ControlFlow.cpp, Blocks.cpp,
    // TimelineActions.cpp, UrlActions.cpp, Variables.cpp, Functions.cpp).
    // Handlers return DispatchAction's result (false only in silent mode); a handler that
    // ends without the statement flush sets m_skipFlush. Handlers for codes the
    // dispatcher refuses in silent mode are not called in silent mode at all.
    // ---- timeline and movie control
    bool ActionEnd();
    // The actions without operands whose statement is a fixed text.
    bool SetFixedStatement(int code, const char* statement);
    bool ActionNextFrame();
    bool ActionPrevFrame();
    bool ActionPlay();
    bool ActionStop();
    bool ActionToggleQuality();
    bool ActionStopSounds();
    bool ActionSetTarget2();
    bool ActionCloneSprite();
    bool ActionRemoveSprite();
    bool ActionTrace();
    bool ActionStartDrag();
    bool ActionEndDrag();
    bool ActionGotoFrame();
    bool ActionWaitForFrame();
    bool ActionSetTarget();
    bool ActionGoToLabel();
    bool ActionWaitForFrame2();
    bool ActionCall();
    bool ActionGotoFrame2();
    // ---- URL and loading
    bool ActionGetURL();
    bool ActionGetURL2();
    // ---- variables, members, properties
    bool ActionPop();
    bool ActionGetVariable();
    bool ActionSetVariable();
    bool ActionGetProperty();
    bool ActionSetProperty();
    bool ActionDelete();
    bool ActionDelete2();
    bool ActionDefineLocal();
    bool ActionDefineLocal2();
    bool ActionTargetPath();
    bool ActionEnumerate();
    bool ActionGetMember();
    bool ActionSetMember();
    bool ActionIncrement();
    bool ActionDecrement();
    bool ActionEnumerate2();
    // ---- functions, calls, objects
    bool ActionThrow();
    bool ActionImplementsOp();
    bool ActionCallFunction();
    bool ActionReturn();
    bool ActionNewObject();
    bool ActionInitArray();
    bool ActionInitObject();
    bool ActionCallMethod();
    bool ActionNewMethod();
    bool ActionExtends();
    bool ActionDefineFunction2();
    bool ActionDefineFunction();
    // ---- blocks and branches
    bool ActionTry();
    bool IsBlockExit(int target, int after) const;
    void CollectBlockExits(int from, int to, int after, const std::vector<int>& ordinary, std::vector<int>& exits) const;
    void OpenBlockLabels(int regionStart, int regionEnd, std::vector<int> exits, int labelRunStart);
    bool BreakToBlockLabel(long long runTarget, bool endsHere);
    bool BreakOutOfBody(long long runTarget);
    bool ActionWith();
    bool ActionJump();
    bool ActionIf();
    // ---- control-flow reconstruction
    void CloseEndedBlocks();

    // ==== control-flow reconstruction, blocks and the action families ===================
    // Offsets: "input offset" is Offset() in this context's bytes, "run offset" is
    // m_run.asCodeOffset. Branch offsets count from the end of the branch record.
    // Adds a link of an && / || chain to m_condition; a chain that is not open starts.
    void AppendChainLink(const std::string& operand, bool andJoin, bool chainOpen);
    // The open chain ended by its last operand, all its brackets closed.
    std::string ClosedChain(const std::string& last);
    // negatedChain: the branch skips the block when the open chain, ended by condition,
    // holds.
    bool StructureIf(int offset, std::string condition, bool negatedChain = false);
    bool IfFillsElsePart(int offset) const;
    bool EmitConditionJoin(std::string text);
    bool ScanBranchTarget(int offset);
    // tested: the value the branch tests, as the stack holds it (the end of a chain).
    bool StructureLoop(int offset, const std::string& condition, int targetCode, std::string& conditionText,
                       const std::string& tested);
    bool BuildDoWhile(int offset);
    bool StructureOrIntoBlock(int offset, const std::string& first);
    bool ClosesDoWhileRewalk() const;
    bool UpdateCaseState();
    bool StructureSwitch(int offset, std::string& out, const std::string& condition);
    bool StructureCaseEnd(int offset);
    bool CloseCaseBlock(int position);
    // A register stored for a chain of loose (Equals2) tests against it, each branching
    // to its own block, with the block for no match right after the tests: written as an
    // if / else if chain. False (nothing written) when the records have another shape.
    bool StructureLooseTestChain(int reg, const std::string& name, const std::string& value);
    // A switch compiled as a chain of StrictEquals tests of a stored value, each with an
    // If to its case, then a Jump to the default (or past the switch), then the case
    // bodies in order, is written whole once its first If is read; false (nothing read)
    // when the records do not line up so.
    bool StructureSwitchChain(int offset, const std::string& firstTest);
    bool StructureDefaultOnlySwitch(int offset);
    // One test of a switch's chain, in this context's offsets.
    struct CaseTest {
        int start = 0;   // the first record of the value tested (after the first test's)
        int equals = 0;  // the StrictEquals record
        int target = 0;  // where its If goes
    };
    // The switch whose tests end with the Jump at pos; the first test's value is
    // `value` (the others are read from their records).
    bool WriteSwitch(const std::string& subject, std::string value, const std::vector<CaseTest>& tests, int pos);
    int SwitchLimit() const;
    // Where the jump past a switch's tests goes, where the switch ends, and whether the
    // first is a default's body.
    struct SwitchLayout {
        int dispatch = 0;
        int end = 0;
        bool hasDefault = false;
    };
    bool LayOutSwitch(const std::vector<CaseTest>& tests, int pos, SwitchLayout& layout) const;
    // The ends (run offsets) of the else parts opened in this walk: a jump that ends one
    // is no jump over another else part.
    std::vector<long long> m_elseEnds;
    bool EndsElsePart(long long runEnd) const {
        return std::find(m_elseEnds.begin(), m_elseEnds.end(), runEnd) != m_elseEnds.end();
    }
    // Whether a jump to this run offset goes to what the innermost loop runs before its
    // next round (a for loop's step, a loop's closing jump or test): a continue.
    bool IsLoopContinuePoint(long long runTarget) const;
    bool IsContinuePointOf(int loopEnd, long long runTarget) const;
    // A jump out of the innermost loop or switch to an outer loop's end or next round
    // written as a break or continue that names the loop.
    bool JumpToOuterLoop(long long runTarget);
    bool JumpOutOfSwitchOrLoop(int offset);
    bool ContinuesTheLoop(long long runTarget) const;
    // The next record after pos; a function's body is stepped over.
    int NextRecordOverBodies(int pos) const;
    bool StructureJump(int offset);
    // value: the top value that the records up to the branch target leave behind.
    bool TryConditionalValue(int offset, std::string& value);
    bool HoldsStatements(int from, int to) const;
    bool BuildConditional(int offset, const std::string& value, std::string& text);
    bool BuildConditionalExpression(int offset, std::string& condition);
    bool ReconstructInterface(int offset, const std::string& condition);
    bool ReconstructClass(int length, std::string name, std::string& out, const std::string& path);
    bool IsTypedCatchPattern(int offset) const;
    bool IsClassGuardPattern(int offset) const;
    void DecompileCaseBlock(int length);
    void DecompileValueBlock(int length, std::string& text);
    void DecompileFunctionBlock(int length, bool copyStack, int type);
    void DecompileFunctionValue(int length, int type, const std::string& prefix);
    // Moves the input cursor and the run offset forward by n bytes, never past the end
    // of this context's bytes and never backwards.
    void SkipForward(int n);
    // Moves the input cursor, and the run offset with it, to an input offset of this
    // context's bytes, forwards or backwards (for code written out of its byte order).
    void SeekTo(int offset);
    // A child over length bytes at an input offset of this context (clamped to its
    // bytes), for walks that only look at a range; nullptr at the nesting cap.
    std::unique_ptr<CDecompileContext> MakeChildAt(int start, int length);
    // Length of m_source after the record that ended at each input offset (in walk
    // order); a do-while found at its closing branch cuts the text back to its start.
    // The first entry stands for the start of the bytes (no text yet).
    std::vector<std::pair<int, int>> m_sourceMarks{{0, 0}};
    // A backward jump outside any loop closes an endless loop ("while(true)") whose body
    // was written as plain code; rebuilds it. False when the jump is no such loop.
    bool StructureEndlessLoop(int offset);
    // Cuts m_source back to its length when the walk stood at an input offset.
    void CutSourceBackTo(int inputOffset);
    // Drops the pending closers pushed after a run offset (lowering the indentation).
    void DropClosersAfter(int runOffset);
    // ==================================================================================
};

}  // namespace quillon
