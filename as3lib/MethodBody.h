// Method-body decompiler: turns the AVM2 code of one method body into statement
// text in a single forward walk. One module walks one byte range with a value
// stack of expression texts; loop bodies, if bodies, else parts and switch cases
// are walked by nested modules whose text is joined to the statement that owns it.
//
// Positions are byte offsets from the first byte of the method body. Every read
// stays inside the body, the cursor only moves forward, nested blocks and nested
// functions are bounded in depth, and the text work of one body is bounded by a
// budget so that a hostile body of a few bytes cannot ask for unbounded text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AbcModel.h"
#include "DecBase.h"
#include "MethodSignature.h"
#include "TextUtil.h"
#include "Opcodes.h"
#include "XmlLiteral.h"

namespace Ostrelin {

// Block kinds of nested modules; also the walk level of such a module.
enum BlockKind : int {
    kLoopBody = 1,
    kCaseBody = 2,
    kElseBody = 3,
    kIfBody = 4,
    kTryBody = 5,
    kCatchBody = 6,
};

// Limits against hostile bodies.
constexpr size_t kMaxExpressionText = 64 * 1024;   // one value's text
constexpr uint64_t kLoopTestWindow = 4096;          // bytes searched for the test of a loop
constexpr int64_t kLoopTailWindow = 512;             // bytes of straight code before a loop's test
constexpr int kMaxBlockDepth = 96;                  // nested blocks, across nested functions
constexpr int kMaxFunctionDepth = 12;               // functions written inside functions
constexpr size_t kMaxJumpExits = 128;               // do-while loops walked in line, open at once
constexpr size_t kMaxScopeDepth = 64;               // scope-stack entries kept
constexpr size_t kMaxScopeText = 256;               // longer scope texts are kept as unknown
constexpr uint64_t kWorkBudgetFloor = 1u << 20;     // text bytes a body may always produce
constexpr uint64_t kWorkBudgetPerCodeByte = 256;    // and this much more per code byte
constexpr uint64_t kNestedFunctionCost = 4096;      // charged for each function written inside
constexpr uint64_t kMaxLostValuesShown = 16;        // lost arguments or pairs marked one by one

// `count` lost values, each written `each`, "," between them: a few, then their number
// in a comment, so that a hostile count costs nothing.
std::string LostValuesText(uint64_t count, const std::string& each);

// Marks of value-stack entries that stand for objects rather than values, or for values
// a later instruction takes in a special way.
constexpr int kMarkNone = 0;
constexpr int kMarkFoundObject = 1; // a scope object: the activation, or what findpropstrict or
                                    // findproperty pushed (the object that holds a name)
constexpr int kMarkCatchScope = 2;  // the scope of a catch block: its text names the caught value
constexpr int kMarkLoopKey = 3;     // the name or value a for-in or for-each loop takes next
constexpr int kMarkGlobalScope = 4; // the global object of the script
constexpr int kMarkNameScope = 5;   // the object a named function expression's scope holds its name in

// The type every value of an expression text has, whatever its operands hold: a
// conversion to that type gives the value back unchanged.
enum class ValueType : uint8_t { kUnknown, kBoolean, kInt, kUint, kNumber, kString };

// One entry of the value stack.
struct StackNode {
    std::string text;
    int mark = kMarkNone;
    bool call = false;  // the result of a call: discarded by pop, the call is a statement
    bool memberRead = false;  // the value of a member: discarded by pop, the read is a statement
    // The type a coerce gave a null or undefined constant: stored into a new local it
    // is the local's declared type (`var x:Type;`).
    std::string declaredType;
    bool nullValue = false;  // the constant null, before or after a coerce
    ValueType type = ValueType::kUnknown;
    // A string concatenation: its pieces (string constants and escaped values), for
    // the XML literal its text may be.
    SharedConcatParts parts;
    bool lexicalName = false;  // a name looked up through the scopes (getlex, findproperty)
};

// Value stack of expression texts. It takes memory only once something is pushed: a
// body walks many nested modules whose stacks stay empty.
class ValueStack {
public:
    unsigned Count() const { return static_cast<unsigned>(m_nodes.size()); }
    void Push(StackNode node);
    // Fills `out` from the top entry; leaves it alone on an empty stack.
    void Pop(StackNode& out);
    void Drop();
    void MarkTopAsCall();
    void MarkTopAsMemberRead();
    void MarkTopAsNull();
    void SetTopType(ValueType type);
    // Entries marked `mark` become reads of `name` (copies of a value that was stored there).
    void NameMarked(int mark, const std::string& name);
    const StackNode* Top() const { return m_nodes.empty() ? nullptr : &m_nodes.back(); }
    StackNode* MutableTop() { return m_nodes.empty() ? nullptr : &m_nodes.back(); }
    // Texts of the calls whose results the stack holds, bottom first; they are
    // values from then on.
    std::vector<std::string> TakePendingCalls();
    // Bytes of text held (for the work budget).
    uint64_t TextBytes() const { return m_textBytes; }
    void Clear();

private:
    std::vector<StackNode> m_nodes;
    uint64_t m_textBytes = 0;
};

// Register names and declared flags. Names are made on demand, so a hostile
// local_count costs nothing: register 0 is the object the body runs on (`this`, or the
// class on the static side), parameters are named as the method's header names them
// (their stored name, else "param" + n), every other register "_loc_" + n. A body that
// stores into register 0 keeps that object in a local of its own (kRegisterZeroLocal),
// declared with it at the start of the body.
constexpr const char* kRegisterZeroLocal = "_this";

class LocalTable {
public:
    // `parameters`: the header's parameter list, which outlives the table (may be null).
    // `object`: the text of what register 0 holds ("" for `this`).
    void Reset(uint32_t registerCount, uint32_t parameterCount, const std::vector<MethodParam>* parameters = nullptr,
               const std::string& object = std::string());
    // Register 0 becomes a local (the body stores into it), declared already.
    void MakeRegisterZeroLocal();
    // The object register 0 holds when the body starts: `this` or the class.
    const std::string& ObjectText() const { return m_object; }
    // False (name untouched) for a register at or above the register count; register 0
    // is always named.
    bool GetName(uint32_t reg, std::string& name) const;
    // True once for each local register inside the table; never for a parameter.
    bool IsFirstAssignment(uint32_t reg);
    uint32_t RegisterCount() const { return m_count; }
    size_t DeclaredCount() const { return m_declared ? m_declared->size() : 0; }

private:
    // Adds a declared register; false when it was declared already.
    bool Declare(uint32_t reg);

    uint32_t m_count = 0;
    uint32_t m_parameterCount = 0;
    const std::vector<MethodParam>* m_parameters = nullptr;
    std::string m_object = "this";
    bool m_zeroIsLocal = false;
    // Shared by the copies every nested block makes and copied only when one of them
    // declares a register: a copy per block would cost blocks x locals.
    std::shared_ptr<std::set<uint32_t>> m_declared;
};

// A nested module that ran and waits to be joined to its statement.
struct FinishedBlock {
    std::string text;        // its buffer 0
    bool hasStackTop = false;
    std::string stackTop;    // top text of its value stack
    bool elseIfWritten = false;
    bool elseIfOnly = false;  // its text is one `else if` chain and nothing else
    int kind = 0;            // block kind of the module that made it
    uint64_t start = 0;      // first byte of its range
    std::string forInText;   // a loop body: the header of its for-in or for-each loop
    std::string forEachText;
};

// Where a `break` or `continue` of an enclosing loop or switch jumps to. A switch
// has no continue target (-1): its continue is the enclosing loop's.
struct JumpExit {
    int64_t breakTarget = -1;     // the first byte after the statement
    int64_t continueTarget = -1;  // where the loop's test starts
    int64_t label = -1;           // the label opcode of the loop, the first case label of the switch
    bool isSwitch = false;
};

// A finally block the walk rebuilt: code of the try and catch blocks jumps to its
// entry after storing the number of the way out into a register; the lookupswitch
// at its end dispatches on that number (0: on after the statement, the default:
// rethrow, others: a return or a jump out).
struct FinallyExit {
    int64_t entry = -1;          // first byte of the finally code
    int64_t lookup = -1;         // the lookupswitch at its end
    int64_t defaultTarget = -1;
    std::vector<int64_t> cases;  // target of each way-out number
};

struct CaseRange {
    uint64_t start = 0;
    uint64_t length = 0;
    bool valid = false;
};

// Instructions that end the code of a test: what a statement or another block starts with.
bool EndsTestCode(int op);

// A label of a switch written in code order: its text ("case 4:") and where the body
// it selects starts.
struct SwitchLabel {
    std::string text;
    int64_t start;
};

// One test of an ifstricteq chain: the case value and where its body starts.
struct ChainCase {
    std::string value;
    int64_t target;
};

// The switch being rebuilt by a module.
struct SwitchState {
    std::string expression;
    size_t caseCount = 0;    // case values recorded by the dispatch code
    size_t rangeCount = 0;   // lookupswitch case count + 1
    uint64_t bodiesStart = 0;
    uint64_t endOfBodies = 0;
    std::vector<std::string> caseValues;
    std::vector<int64_t> caseIndices;  // lookupswitch index each test selects; -1 unknown
    std::vector<std::string> caseBodies;
    std::vector<int32_t> caseOffsets;
    std::vector<CaseRange> caseRanges;
    ValueStack savedStack;

    // Byte ranges of the case bodies: each must lie between the dispatch jump and
    // the end of the case bodies, after the previous one; others stay invalid.
    void BuildCaseRanges(uint64_t lookupPosition);
    std::vector<size_t> CodeOrder() const;
    void Clear();
};

// Shared state of one top-level body walk (and the functions written inside it).
struct WalkBudget {
    uint64_t remaining = 0;
    bool exhausted = false;
    std::set<uint32_t> grantedMethods;  // nested functions whose code added budget
    void Spend(uint64_t bytes)
    {
        if (bytes >= remaining) {
            remaining = 0;
            exhausted = true;
        } else {
            remaining -= bytes;
        }
    }
};

// The run of one top-level body walk, handed down to the functions written inside
// it: they share its budget, continue its block depth and never write a function
// that is already being written.
struct BodyWalkRun {
    WalkBudget budget;
    int blockDepth = 0;                           // depth the next function written starts at
    std::vector<uint32_t> functionsBeingWritten;  // method indices, outermost first
};

// The operands of one instruction, as its opcode's operand kind reads them.
struct InstructionOperands {
    uint32_t u30[2] = {0, 0};  // U30, U30U30 (index, count) and the two u30 of debug
    int32_t offset = 0;        // S24
    uint8_t byte = 0;          // Byte, and the register byte of debug
};

class DecompilerModule : public DecBase {
public:
    // Top-level module over a whole method body; `run` is the body walk that writes
    // this body as a nested function, null for a walk of its own.
    DecompilerModule(const uint8_t* code, uint32_t codeLength, uint32_t registerCount,
                     const AbcModel* model, MethodSignature* method, int nestedFunction,
                     BodyWalkRun* run = nullptr);
    ~DecompilerModule() override = default;

    bool Walk(int level);
    bool TranslateOpcode(int opcode, int level);
    void PopNode(StackNode& out);
    void PushNode(const StackNode& node);
    void PushText(std::string text, ValueType type = ValueType::kUnknown);
    void PushCall(std::string text);
    void PushConcatenation(std::string text, SharedConcatParts parts);
    void NameLocals(uint32_t registerCount, const MethodSignature* method);
    // True when some instruction of the body stores into register 0.
    bool StoresRegisterZero() const;
    // True when a branch, jump or switch outside [from, to), or an exception record, goes
    // into that range.
    bool ReachedFromElsewhere(int64_t from, int64_t to) const;
    bool IsUnreachable(int64_t from, int64_t to) const;
    const LocalTable& Locals() const { return m_locals; }

protected:
    // Nested module over [start, start + length) of the same body.
    DecompilerModule(const DecompilerModule& parent, uint64_t start, uint64_t length, int kind);

    // Operand readers: false when the operand runs past the end of the body, in
    // which case the cursor is put at the end of the body.
    bool ReadU30(uint32_t& value);
    bool ReadS24(int32_t& value);
    bool ReadByte(uint8_t& value);
    // Byte of the body at a position; -1 outside the body.
    int ByteAt(int64_t position) const;
    int32_t S24At(int64_t position) const;  // 0 when any byte is outside the body
    // The U30 at `position`, which moves past the bytes read; false when the body
    // ends inside it.
    bool U30At(int64_t& position, uint32_t& value) const;
    // Position after the instruction at `position` and its operands, as the opcode
    // table gives them (may lie past the end of the body).
    int64_t SkipInstructionAt(int64_t position) const;
    uint64_t End() const { return m_start + m_length; }

    bool InPool(uint32_t index, size_t poolSize) const;
    bool IsCatchTarget(uint64_t position) const;
    std::string ResolveNameText(uint32_t index) const;
    bool IsMemberName(const std::string& name) const;
    bool IsRuntimeName(uint32_t index) const;
    void RuntimeDrop(uint32_t index);
    std::string NamespaceText(uint32_t index) const;
    std::string OperandName(uint32_t index);
    std::string ReceiverForm(const std::string& receiver, const std::string& name) const;
    std::string ArgumentList(uint32_t count);
    void WriteStatement(const std::string& text);
    void WriteAssignment(const std::string& name, const StackNode& value, bool firstAssignment);
    std::string SlotName(uint32_t slotId) const;
    std::string OtherSlotName(const StackNode& object, uint32_t slotId) const;
    std::string RegisterName(uint32_t reg) const;
    bool FoldIntoInitialValue(const std::string& name, const std::string& value);
    bool ReadsMember(const std::string& value) const;
    bool NameFunctionExpression(const std::string& function, const std::string& name);
    void AppendBlockText(const std::string& text);
    // Appends `head` and then `body` in braces, as AppendBlockText of the joined text does.
    void AppendBracedText(std::string_view head, std::string_view body);
    // The opcode read `back` instructions before the current one in this module's walk
    // (0: the current one); -1 before the first one it knows.
    int RecentOpcode(size_t back) const;

    // Opcode translation: one handler per opcode family (Opcodes.def names them).
    using OpcodeHandler = void (DecompilerModule::*)(Opcode, const InstructionOperands&, int);
    static OpcodeHandler HandlerOf(uint8_t code);
    bool ReadOperands(OperandKind kind, InstructionOperands& out);
#define OSTRELIN_HANDLER(family) void On##family(Opcode op, const InstructionOperands& in, int level);
    OSTRELIN_HANDLER(Untranslated)
    OSTRELIN_HANDLER(NoText)
    OSTRELIN_HANDLER(Pop)
    OSTRELIN_HANDLER(PopOne)
    OSTRELIN_HANDLER(PopTwo)
    OSTRELIN_HANDLER(ConstructSuper)
    OSTRELIN_HANDLER(LoopTest)
    OSTRELIN_HANDLER(CaseTest)
    OSTRELIN_HANDLER(Constant)
    OSTRELIN_HANDLER(PushByte)
    OSTRELIN_HANDLER(PushShort)
    OSTRELIN_HANDLER(PushPooled)
    OSTRELIN_HANDLER(PushEmpty)
    OSTRELIN_HANDLER(PushNamespace)
    OSTRELIN_HANDLER(NewActivation)
    OSTRELIN_HANDLER(Dup)
    OSTRELIN_HANDLER(Swap)
    OSTRELIN_HANDLER(ReplaceTop)
    OSTRELIN_HANDLER(PopTwoPushEmpty)
    OSTRELIN_HANDLER(NextOfLoop)
    OSTRELIN_HANDLER(FindProperty)
    OSTRELIN_HANDLER(GetLex)
    OSTRELIN_HANDLER(GetProperty)
    OSTRELIN_HANDLER(GetDescendants)
    OSTRELIN_HANDLER(SetProperty)
    OSTRELIN_HANDLER(InitProperty)
    OSTRELIN_HANDLER(SetSlot)
    OSTRELIN_HANDLER(GetLocal)
    OSTRELIN_HANDLER(SetLocal)
    OSTRELIN_HANDLER(Unary)
    OSTRELIN_HANDLER(XmlNamespace)
    OSTRELIN_HANDLER(IncrementDecrement)
    OSTRELIN_HANDLER(Coerce)
    OSTRELIN_HANDLER(Binary)
    OSTRELIN_HANDLER(Return)
    OSTRELIN_HANDLER(NewFunction)
    OSTRELIN_HANDLER(Call)
    OSTRELIN_HANDLER(Construct)
    OSTRELIN_HANDLER(CallOnReceiver)
    OSTRELIN_HANDLER(CallProperty)
    OSTRELIN_HANDLER(ConstructProp)
    OSTRELIN_HANDLER(NewObject)
    OSTRELIN_HANDLER(NewArray)
    OSTRELIN_HANDLER(Branch)
    OSTRELIN_HANDLER(Jump)
    OSTRELIN_HANDLER(LookupSwitch)
    OSTRELIN_HANDLER(Convert)
    OSTRELIN_HANDLER(PushDouble)
    OSTRELIN_HANDLER(GetSlot)
    OSTRELIN_HANDLER(GetGlobalScope)
    OSTRELIN_HANDLER(GlobalSlot)
    OSTRELIN_HANDLER(TypeTest)
    OSTRELIN_HANDLER(DeleteProperty)
    OSTRELIN_HANDLER(IncrementLocal)
    OSTRELIN_HANDLER(NewCatch)
    OSTRELIN_HANDLER(PushScope)
    OSTRELIN_HANDLER(PopScope)
    OSTRELIN_HANDLER(GetScopeObject)
    OSTRELIN_HANDLER(GetSuper)
    OSTRELIN_HANDLER(SetSuper)
    OSTRELIN_HANDLER(ApplyType)
    OSTRELIN_HANDLER(Label)
    OSTRELIN_HANDLER(Throw)
    OSTRELIN_HANDLER(CallSuper)
#undef OSTRELIN_HANDLER

    // Control flow.
    bool DecompileRange(uint64_t start, uint64_t length, int kind, const JumpExit* exit = nullptr,
                        int64_t elseSkipTarget = -1);
    bool TakeLastBlock(std::string& text);
    // The same without braces around the text; `braced`: they belong around it (a block,
    // not the value a short-circuit operand left).
    bool TakeLastBlockBody(std::string& text, bool& braced);
    // Appends `head` and the last finished block after it (none: `head` alone).
    void AppendLastBlock(const std::string& head);
    void HandleJump(int32_t offset, int level);
    bool ClosesLoopAt(uint64_t target, uint64_t label) const;
    int64_t LoopExitAt(uint64_t from, uint64_t label) const;
    // `write`: the statement is written, so a label it names must be written too.
    std::string JumpStatement(int64_t target, bool write = false) const;
    // `inBlock`: the jump is a statement of this block, whose own code may hold the test.
    std::string ContinueThroughTail(int64_t target, bool write, bool inBlock = false) const;
    int LoopTailAt(int64_t target, int64_t& testStart) const;
    bool IsStraightCode(int64_t from, int64_t to) const;
    bool EndsInJump(uint64_t from, uint64_t to) const;
    int64_t RangeJumpAt(uint64_t from, uint64_t to) const;
    bool BodyBranchesTo(uint64_t from, uint64_t to, int64_t destination) const;
    bool ReturnsAt(int64_t target) const;
    int64_t FirstInstructionAfter(int64_t from, int count, bool (*passOver)(int op)) const;
    static std::string LabelName(int64_t label, bool isSwitch);
    std::string StatementLabel(int64_t label, bool isSwitch) const;
    bool ElseEndsAt(int64_t end) const;
    uint64_t SkipDebugInstructions(uint64_t position) const;
    bool LastBlockIsLoopAt(int64_t destination) const;
    void WriteLoop(const std::string& condition);
    bool WriteDoWhile(int64_t label, const std::string& condition);
    // The tests of the conditional branch `op`, its operands popped: `fallThrough`
    // holds when the branch is not taken, `taken` when it is (both parenthesized).
    void PopBranchTests(Opcode op, std::string& fallThrough, std::string& taken);
    bool TestsACopy() const;
    bool KeepsAConstant(bool& keptTrue) const;
    void ClassifyBranch(int32_t offset);
    // `taken`: the test under which the branch is taken ("" when it is not known).
    void WriteIf(int32_t offset, std::string condition, const std::string& taken = std::string());
    // `loopCondition`: the joined test under which the run goes to its far side; a run
    // may then end in the branch back to a loop's start (`offset` negative), and that
    // test is the loop's.
    bool JoinBranchRun(int32_t& offset, std::string& condition, const std::string& taken,
                       std::string* loopCondition = nullptr);
    bool IsLoopStart(int64_t target) const;
    int64_t TestBranchAfter(int64_t from, int64_t limit) const;
    int64_t ConditionalValueEnd(int64_t branch, int64_t target, int64_t limit);
    int64_t ConditionalValuesAt(int64_t branch, int64_t target, int64_t limit);
    void WriteLoopTest(int64_t destination, const std::string& condition);
    bool WriteTopTestedLoop(int32_t offset, const std::string& condition);
    int64_t LastJumpBackTo(uint64_t from, int64_t label) const;
    bool SwitchGoesInto(int64_t lookup, int64_t low, int64_t high) const;
    bool FirstBranchGoesTo(uint64_t from, int64_t target) const;
    bool WriteEndlessLoop(int64_t label);
    bool ProbeTestCode(uint64_t start, uint64_t branch, std::string& fallThrough, std::string& taken,
                       std::vector<uint8_t>& history);
    void WriteElse(uint64_t length);
    void AppendElseText();
    void SkipToNextTest(int32_t offset);
    void HandleLookupSwitch();
    bool WriteTryAt(uint64_t position);
    std::string CatchName(const AbcException& handler) const;
    // `exitTarget`: where the jump that ends the catch block goes (-1: not known).
    std::string CatchClauseText(const AbcException& handler, uint64_t end, int64_t exitTarget = -1);
    bool IsFinallyHandler(uint64_t target) const;
    int64_t FinallyDispatchAt(uint64_t target) const;
    int64_t FinallySelectorAt(uint64_t handler) const;
    bool ReadsSelectorBefore(int64_t lookup, int64_t selector) const;
    bool FindFinallyDispatch(uint64_t handler, int64_t start, int64_t entry, FinallyExit& out) const;
    std::vector<size_t> CatchesWithFinally(uint64_t position, size_t finallyRecord, uint64_t& tryEnd) const;
    bool LeadsToFinallyCode(int64_t target, int64_t entry) const;
    bool WriteTryFinally(uint64_t position, size_t finallyRecord);
    std::string TryAndCatchesText(uint64_t position, uint64_t tryJump, const std::vector<size_t>& catches,
                                  uint64_t catchesEnd, const FinallyExit& exit);
    std::string FinallyCodeText(int64_t entry, int64_t lookup);
    bool WriteInlinedFinally(uint64_t position, uint64_t to);
    void SkipFinallyCopies(uint64_t from, uint64_t to, uint64_t finallyStart, uint64_t finallyLength);
    bool ReadFinallyExit(int64_t lookup, int64_t start, int64_t entry, FinallyExit& out) const;
    std::string FinallyJumpStatement(int64_t jumpPosition, const FinallyExit& exit) const;
    std::string WayOutStatement(int64_t target) const;
    void DecompileCaseBodies(int64_t exit);
    std::string StoredBeforeJump(int64_t jumpPosition) const;
    int64_t IndexSwitchExit(uint64_t from, uint64_t lastStart) const;
    int64_t ClosingBreakAfter(int64_t from) const;
    bool BranchesBackInto(int64_t from, int64_t low, int64_t high) const;
    bool TestsBackTo(int64_t from, int64_t before) const;
    bool IfJumpsOver(int64_t jump) const;
    int64_t SplitBeforeBranchBack(int64_t from, int64_t before) const;
    int64_t SwitchExit(int64_t bodiesStart, int64_t lastStart, int64_t defaultStart) const;
    bool StartsTryReaching(int64_t from, int64_t to) const;
    bool DispatchesAt(int64_t from) const;
    bool OpensSwitchIn(int64_t from, int64_t to) const;
    void WriteIndexSwitch(uint64_t position, int32_t defaultOffset, const std::vector<int32_t>& offsets,
                          const StackNode& index);
    void WriteSwitchInCodeOrder(const std::string& expression, const std::vector<SwitchLabel>& labels,
                                int64_t bodiesStart, int64_t exit);
    std::string WriteSwitch() const;
    std::string SwitchText(std::vector<std::pair<std::string, size_t>> labels) const;
    bool ProbeOperands(uint64_t start, uint64_t end, unsigned count, std::vector<std::string>& texts);
    int64_t ReadChainTests(int64_t from, const std::string& expression, std::vector<ChainCase>& cases);
    bool WriteChainSwitch(int32_t offset, const std::string& left, const std::string& right);
    int64_t CaseIndexAt(uint64_t position) const;
    std::string WriteNestedFunction(uint32_t methodIndex);
    SharedConcatParts ConcatenationParts(const StackNode& x, const StackNode& y);
    std::string CalledMethodName(Opcode op, uint32_t id, const std::string& receiver) const;

    const uint8_t* m_code;   // first byte of the method body
    uint64_t m_codeLength;   // length of the method body
    uint64_t m_cursor;       // next byte to read
    uint64_t m_start;        // first byte of the module's range
    uint64_t m_length;       // length of the range
    ValueStack m_stack;
    const AbcModel* m_model;
    MethodSignature* m_method;
    LocalTable m_locals;
    std::string m_lateName;  // `[name]` of the runtime name RuntimeDrop took last
    std::vector<StackNode> m_scopes;  // the scope stack: what pushscope and pushwith took
    std::vector<FinishedBlock> m_finished;
    bool m_inElse = false;
    bool m_hasElse = false;
    bool m_elseIfWritten = false;
    size_t m_elseIfChainEnd = 0;  // text length where the `else if` chain of an else body ends
    bool m_shortCircuit = false;
    bool m_inSwitch = false;
    bool m_nestedFunction = false;
    int m_ifKind = 0;
    int m_lastOpcode = -1;
    int16_t m_opcodeIndex = -1;
    std::vector<uint8_t> m_history;
    SwitchState m_switch;
    std::string m_forInText;
    std::string m_forEachText;
    std::map<uint64_t, size_t> m_labelTexts;  // labels walked in line: text length at each
    std::vector<JumpExit> m_exits;  // enclosing loops and switches, innermost last
    std::vector<FinallyExit> m_finallies;  // enclosing try statements with a finally block
    // Labels of loops and switches that a break or continue of an inner statement
    // names, shared by the modules of one body.
    std::shared_ptr<std::set<int64_t>> m_labelsUsed = std::make_shared<std::set<int64_t>>();
    std::string m_loopObject;  // the object the for-in or for-each loop of this body walks
    // Exception records whose try statement was written (or could not be), shared by
    // the modules of one body.
    bool m_hasTries = false;  // the body has exception records
    std::shared_ptr<std::set<size_t>> m_triesWritten = std::make_shared<std::set<size_t>>();
    // Where the branches, jumps, switches and exception records of the body go, sorted;
    // made on first use and shared by the modules of a body. `complete` is false when
    // some code could not be read to its end (then every position counts as reached).
    struct BranchTargets {
        bool made = false;
        bool complete = true;
        std::vector<std::pair<int64_t, int64_t>> positions;  // (target, source; -1 for a record)
        std::vector<int64_t> rangeEnds;  // where the exception records' ranges end
    };
    std::shared_ptr<BranchTargets> m_branchTargets = std::make_shared<BranchTargets>();
    // Copies of finally code that some compilers put before every way out of a try or
    // catch block: start -> end; the walk passes over them. Shared by the modules of a body.
    std::shared_ptr<std::map<uint64_t, uint64_t>> m_skippedCode = std::make_shared<std::map<uint64_t, uint64_t>>();
    StackNode m_caughtValue;  // what the stack of a catch block starts with
    bool TakeLoopKey(const StackNode& value, const std::string& variable);
    int m_level = 0;
    int32_t m_elseLength = 0;  // offset of the jump that closes an if body
    // The end of the else block that the jump closing this if body skips (-1: none);
    // handed to the if body's module, which leaves that jump out.
    int64_t m_elseSkipTarget = -1;
    int m_blockDepth = 0;
    BodyWalkRun* m_run;
    WalkBudget* m_budget;                    // the run's budget
    std::shared_ptr<BodyWalkRun> m_ownRun;   // when no body walk is running yet
};

class DecompilerLModule : public DecompilerModule {
public:
    DecompilerLModule(const DecompilerModule& parent, uint64_t start, uint64_t length, int kind);
    ~DecompilerLModule() override = default;
    bool Run() { return Walk(m_kind); }

private:
    friend class DecompilerModule;
    int m_kind;
};

}  // namespace Ostrelin
