// Functions, calls and objects: function definitions (statements, class constructors and
// methods, function values), calls of functions and methods, new objects and arrays,
// object literals, return, throw, and the extends and implements clauses of an
// ActionScript 2 class.
#include "DecompileContext.h"

namespace quillon {

namespace {

// Pops up to n argument texts (the first popped is the first argument) joined by ",".
// The list ends early when the value stack runs dry.
std::string PopArguments(CDecompileContext& ctx, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
        std::string arg;
        if (!ctx.m_valueStack.Pop(arg)) break;
        ctx.DropOrigins(1);
        if (i > 0) list += ",";
        list += arg;
        if (list.size() > kMaxValueText) break;
    }
    return list;
}

// Pushes the call text callee(arguments) with n arguments popped off the value stack.
void PushCall(CDecompileContext& ctx, std::string callee, int n, ValueOrigin origin) {
    callee += "(";
    callee += PopArguments(ctx, n);
    callee += ")";
    ctx.PushValue(std::move(callee), origin);
}

int CountOf(const std::string& text) {
    int n = 0;
    if (!CDecompileContext::ParseIntText(text, n)) n = 0;
    return n;
}

// "f(a,b)" of "function f(a,b)": the header after its last blank.
std::string AfterLastBlank(const std::string& header) {
    size_t at = header.rfind(' ');
    return at == std::string::npos ? header : header.substr(at + 1);
}

std::string AfterLastDot(const std::string& text) {
    size_t at = text.rfind('.');
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

bool CDecompileContext::ActionCallFunction() {
    WriteActionName(kActionCallFunction);
    if (!HasValues(2)) return true;
    std::string name = PopValue();
    std::string count = PopValue();
    DropOrigins(2);
    name = BareName(name);
    int n = CountOf(count);
    PushCall(*this, std::move(name), n, ValueOrigin::kCallFunction);
    return true;
}

// A method named by a variable, a register or an expression (or by a text that is no
// identifier) is written with brackets: o[k](), not o.k().
static bool IsComputedMember(const std::string& m, bool literalMember) {
    if (m.empty()) return false;
    if (!literalMember) return true;
    const unsigned char c = static_cast<unsigned char>(m[0]);
    return c == '"' || (c >= '0' && c <= '9');
}

bool CDecompileContext::ActionCallMethod() {
    WriteActionName(kActionCallMethod);
    if (!HasValues(3)) return true;
    std::string m = PopValue();
    std::string o = MemberReceiver(Paren(PopValue()));
    std::string count = PopValue();
    const bool literalMember = TopOrigin() == ValueOrigin::kPush;
    DropOrigins(3);
    const std::string memberText = m;
    UnquoteName(m);
    int n = CountOf(count);
    // inside a class a method of this is called by its name, unless a parameter has it
    const bool selfInClass = o == "this" && m_inClass && !m_registerNames.Contains(m);
    if (literalMember && m_inClass && AccessorCall(o, m, n)) return true;
    std::string text = selfInClass ? std::string() : o;
    if (literalMember && !selfInClass && IsStringLiteral(memberText) && !m.empty() && !IsIdentifierName(m)) {
        // A method named by a string that is no name: o["a b"](). An empty name calls
        // the object itself.
        text += MemberSuffix(memberText);
    } else if (IsMeaningfulValue(m)) {
        if (IsComputedMember(m, literalMember) && !selfInClass) {
            text += "[" + m + "]";
        } else {
            if (!selfInClass) text += ".";
            text += m;
        }
    }
    PushCall(*this, std::move(text), n, ValueOrigin::kCallMethod);
    return true;
}

// Inside a class, the compiled forms of a property with get and set functions: a call
// of this.__get__x() reads x, a call of this.__set__x(v) assigns it. A step of x the
// compiler reads first and then sets is written x++ where the old value is still to be
// used, ++x otherwise.
bool CDecompileContext::AccessorCall(const std::string& object, const std::string& member, int count) {
    const bool getter = count == 0 && member.rfind("__get__", 0) == 0;
    const bool setter = count == 1 && member.rfind("__set__", 0) == 0;
    if (!(getter || setter) || !HasValues(count)) return false;
    const std::string name = member.substr(7);
    if (!IsIdentifierName(name)) return false;
    const std::string property = object == "this" ? SelfMember(name) : object + "." + name;
    if (getter) {
        PushValue(property, ValueOrigin::kGetMember);
        return true;
    }
    const std::string value = PopArguments(*this, 1);
    const bool statement = PeekInput(0) == kActionPop;
    std::string text;
    for (const char* op : {"+", "-"}) {
        if (value != "(Number(" + property + ") " + op + " 1)") continue;
        const std::string step = std::string(op) + op;
        // the old value still on the stack is the value of a postfix step
        if (statement && m_valueStack.ReplaceBelowTop(0, property, property + step)) {
            PushValue(std::string(), ValueOrigin::kCallMethod);  // the Pop writes nothing
            return true;
        }
        text = step + property;
    }
    if (text.empty()) text = property + " = " + value;
    PushValue(statement ? text : "(" + text + ")", ValueOrigin::kCallMethod);
    return true;
}

bool CDecompileContext::ActionNewObject() {
    WriteActionName(kActionNewObject);
    if (!HasValues(2)) return true;
    std::string c = PopValue();
    std::string t = PopValue();
    DropOrigins(2);
    c = Paren(BareName(c));
    int n = CountOf(t);
    if (m_prevActionCode == kActionGetURL2) {
        if (n == 0) {
            EmitLine("unloadMovie (" + c + ")", ";\r\n");
            return true;
        }
        if (!t.empty()) {
            EmitLine("loadMovie (" + t + "," + c + ")", ";\r\n");
            return true;
        }
    }
    PushCall(*this, "new " + c, n, ValueOrigin::kNewObject);
    return true;
}

bool CDecompileContext::ActionNewMethod() {
    WriteActionName(kActionNewMethod);
    if (!HasValues(3)) return true;
    std::string m = PopValue();
    std::string o = PopValue();
    std::string count = PopValue();
    const bool literalMember = TopOrigin() == ValueOrigin::kPush;
    DropOrigins(3);
    const std::string memberText = m;
    UnquoteName(m);
    UnquoteName(o);
    o = MemberReceiver(Paren(o));
    int n = CountOf(count);
    std::string text;
    if (o.empty()) text = "new " + m;
    else if (!IsMeaningfulValue(m)) text = "new " + o;  // no method name: the object is the constructor
    else if (literalMember && IsStringLiteral(memberText)) text = "new " + o + MemberSuffix(memberText);
    else if (IsComputedMember(m, literalMember)) text = "new " + o + "[" + m + "]";
    else text = "new " + o + "." + m;
    PushCall(*this, std::move(text), n, ValueOrigin::kNewMethod);
    return true;
}

bool CDecompileContext::ActionInitArray() {
    WriteActionName(kActionInitArray);
    if (!HasValues(1)) return true;
    std::string count = PopValue();
    DropOrigins(1);
    if (IsZeroText(count)) {
        PushValue("[]", ValueOrigin::kInitArray);
        return true;
    }
    int n = CountOf(count);
    PushValue("[" + PopArguments(*this, n) + "]", ValueOrigin::kInitArray);
    return true;
}

bool CDecompileContext::ActionInitObject() {
    WriteActionName(kActionInitObject);
    if (!HasValues(1)) return true;
    std::string count = PopValue();
    DropOrigins(1);
    int n = CountOf(count);
    std::string list;
    for (int i = 0; i < n && HasValues(2); ++i) {
        std::string v = PopValue();
        std::string k = PopValue();
        DropOrigins(2);
        // A key that is no name keeps its quotes: {"a b" : 1}.
        if (!IsStringLiteral(k) || MemberSuffix(k)[0] != '[') UnquoteName(k);
        std::string item = k + " : " + v;
        list = i == 0 ? item : item + ", " + list;
        if (list.size() > kMaxValueText) break;
    }
    PushValue("{" + list + "}", ValueOrigin::kInitObject);
    return true;
}

bool CDecompileContext::ActionReturn() {
    WriteActionName(kActionReturn);
    if (!HasValues(1)) return true;
    std::string v = PopValue();
    DropOrigins(1);
    if (m_inClass && v.find("this.__get__") != std::string::npos) return true;
    std::string text = "return" + m_condition;
    text += (!v.empty() && v.front() == '(') ? v : "(" + v + ")";
    text += " ";
    if (PeekInput(0) != kActionPop) m_statement = std::move(text);
    return true;
}

// The text a read of the catch clause's register shows.
std::string CDecompileContext::CaughtRegisterText() {
    std::string name;
    if (m_catchRegister < 0) return name;
    if (m_inFunction2 ? m_function2Registers.GetText(m_catchRegister, name) : m_localNames.GetText(m_catchRegister, name))
        return name;
    return "_local" + std::to_string(m_catchRegister);
}

bool CDecompileContext::ActionThrow() {
    WriteActionName(kActionThrow);
    if (!HasValues(1)) return true;
    std::string v = PopValue();
    const bool registerValue = TopOrigin() == ValueOrigin::kPushRegister;
    DropOrigins(1);
    if (m_catchInRegister && registerValue && m_prevActionCode == kActionPush && CodeBack(3) == kActionPop &&
        v == CaughtRegisterText()) {
        // The rethrow that ends a typed catch chain (Pop, Push the caught register,
        // Throw): a value no clause took goes on; a throw in a clause's body (of another
        // value) is a statement of its own.
        m_catchInRegister = 0;
        return true;
    }
    m_statement = "throw " + v;
    return true;
}

bool CDecompileContext::ActionImplementsOp() {
    WriteActionName(kActionImplementsOp);
    if (!HasValues(2)) return true;
    std::string c = PopValue();
    std::string count = PopValue();
    DropOrigins(2);
    int n = CountOf(count);
    std::string list;
    if (n >= 1 && HasValues(n)) {
        for (int i = 0; i < n; ++i) {
            std::string name = PopValue();
            DropOrigins(1);
            EraseFirst(name, "_global.");
            if (i > 0) list += ",";
            list += name;
        }
    }
    EraseFirst(c, "_global.");
    m_run.classHeader = c + " implements " + list;
    return true;
}

bool CDecompileContext::ActionExtends() {
    WriteActionName(kActionExtends);
    m_useHeaderAlt = 1;
    if (!HasValues(2)) return true;
    std::string s = PopValue();
    std::string c = PopValue();
    DropOrigins(2);
    m_run.classHeaderAlt = c + " extends " + s;
    return true;
}

// The shared tail of both function definitions: chooses the form and decompiles the
// body. Returns false when the definition ended at once (a constructor whose name is
// still to come): the body is then walked as records of this context.
static bool DefineFunctionForm(CDecompileContext& ctx, bool isFunction2, bool nested, const std::string& name,
                               const std::string& header, int codeSize);

// A method body hands back an empty "extends" mark; the class keeps the one it had.
static bool DefineFunctionBody(CDecompileContext& ctx, bool isFunction2, bool nested, const std::string& name,
                               const std::string& header, int codeSize) {
    const uint8_t headerAlt = ctx.m_useHeaderAlt;
    bool done = DefineFunctionForm(ctx, isFunction2, nested, name, header, codeSize);
    if (headerAlt) ctx.m_useHeaderAlt = 1;
    return done;
}

static bool DefineFunctionForm(CDecompileContext& ctx, bool isFunction2, bool nested, const std::string& name,
                               const std::string& header, int codeSize) {
    using C = CDecompileContext;
    const int next = ctx.PeekInput(codeSize);
    const std::string params = AfterLastBlank(header);

    if (ctx.m_inClass && !ctx.m_inInterface && !ctx.m_constructorDone) {
        std::string top;
        ctx.m_valueStack.Top(top);
        C::UnquoteName(top);
        if (ctx.m_constructorNameDiffers && top.empty()) return false;
        ctx.EmitLine("function " + top + params, " {\r\n");
        if (top != ctx.m_run.classHeader) ctx.m_constructorNameDiffers = 1;
        ctx.m_constructorDone = 1;
        ctx.m_blockEnds.Push(ctx.m_run.asCodeOffset, codeSize, " };// End of function\r\n");
        ++ctx.m_indent;
        ctx.EndListingLine();
        ctx.m_run.blockBase += ctx.Offset();
        ctx.DecompileNestedBlock(nullptr, codeSize);
        return true;
    }

    // A named definition pushes nothing in the player, so only unnamed functions become values.
    if (name.empty() && (nested || !(ctx.m_inClass && (next == kActionSetMember || next == kActionStoreRegister)))) {
        ctx.DecompileFunctionValue(codeSize, isFunction2 ? 2 : 1, header);
        return true;
    }

    if (name.empty() && ctx.m_inClass && next == kActionSetMember && ctx.HasValues(2)) {
        std::string m = ctx.PopValue();
        std::string o = ctx.PopValue();
        ctx.DropOrigins(2);
        C::UnquoteName(m);
        C::UnquoteName(o);
        const char* prefix = AfterLastDot(o) == "prototype" ? "function " : "static function ";
        ctx.FixAccessorName(m);
        ctx.EmitLine(prefix + m + params, " {\r\n");
    } else {
        ctx.EmitLine(header, " {\r\n");
    }
    ctx.m_blockEnds.Push(ctx.m_run.asCodeOffset, codeSize, isFunction2 ? "};\r\n" : " };// End of function\r\n");
    ++ctx.m_indent;
    if (isFunction2) ctx.DecompileNestedBlock(nullptr, codeSize);
    else ctx.DecompileFunctionBlock(codeSize, false, 0);
    if (ctx.m_inClass && next == kActionSetMember && (isFunction2 || name.empty()) &&
        ctx.PeekInput(0) == kActionSetMember)
        ctx.SkipForward(1);
    return true;
}

bool CDecompileContext::ActionDefineFunction2() {
    WriteActionNameStart(kActionDefineFunction2);
    const uint8_t savedInFunction2 = m_inFunction2;
    CConstantPool savedRegisters;
    savedRegisters.CopyFrom(m_function2Registers);
    CConstantPool savedParameters;  // the names in scope around this definition
    savedParameters.CopyFrom(m_registerNames);
    m_inFunction2 = 1;

    std::string name;
    ReadString(name);
    WriteListingText(name);
    name = BareNameOfText(name);
    std::string header = "function " + name + "(";
    const int paramCount = ReadU16();
    const int registerCount = ReadU8();
    m_function2Registers.Clear();
    const uint8_t flags1 = PeekInput(0);
    const uint8_t flags2 = PeekInput(1);
    static const struct {
        int byte;
        uint8_t bit;
        const char* name;
    } kPreloads[] = {{0, 0x01, "this"},  {0, 0x04, "arguments"}, {0, 0x10, "super"},
                     {0, 0x40, "_root"}, {0, 0x80, "_parent"},   {1, 0x01, "_global"}};
    for (const auto& p : kPreloads) {
        if ((p.byte == 0 ? flags1 : flags2) & p.bit) m_function2Registers.Append(p.name);
    }
    SkipForward(2);
    const int preloaded = m_function2Registers.Count();
    for (int i = 1; i < registerCount - preloaded; ++i) m_function2Registers.Append("_local" + std::to_string(i));
    for (int i = 0; i < paramCount; ++i) {
        if (m_input.Offset() >= m_input.Capacity()) break;  // the record ran out of bytes
        int reg = ReadU8();
        std::string param;
        ReadString(param);
        param = BareNameOfText(param);
        // Some compilers leave the names of register parameters empty: such a parameter
        // keeps the name of its register, so that it stays apart from the other locals.
        if (param.empty() && reg > 0 && !(m_function2Registers.GetText(reg, param) && param.rfind("_local", 0) == 0))
            param = "_local" + std::to_string(reg);
        WriteListingText(param + " ");
        m_function2Registers.SetEntry(reg, param, 1, 1);
        m_registerNames.Append(param);
        if (i > 0) header += ",";
        header += param;
    }
    header += ")";
    EndListingLine();
    const int codeSize = ReadU16();

    const bool nested = savedInFunction2 || m_inFunction;
    if (!DefineFunctionBody(*this, true, nested, name, header, codeSize)) return true;

    m_run.blockBase += Offset();
    m_inFunction2 = savedInFunction2;
    m_function2Registers.CopyFrom(savedRegisters);
    m_registerNames.CopyFrom(savedParameters);
    EndListingLine();
    m_skipFlush = true;
    return true;
}

bool CDecompileContext::ActionDefineFunction() {
    WriteActionNameStart(kActionDefineFunction);
    const uint8_t savedInFunction = m_inFunction;
    m_inFunction = 1;
    CConstantPool savedParameters;  // the names in scope around this definition
    savedParameters.CopyFrom(m_registerNames);

    std::string name;
    ReadString(name);
    WriteListingText(name);
    name = BareNameOfText(name);
    std::string header = "function " + name + "(";
    const int paramCount = ReadU16();
    for (int i = 0; i < paramCount; ++i) {
        if (m_input.Offset() >= m_input.Capacity()) break;  // the record ran out of bytes
        std::string param;
        ReadString(param);
        WriteListingText(param + " ");
        param = BareNameOfText(param);
        m_registerNames.Append(param);
        if (i > 0) header += ",";
        header += param;
    }
    header += ")";
    EndListingLine();
    const int codeSize = ReadU16();

    // The empty function that a class body compiles for an absent constructor.
    if (m_inClass && name.empty() && paramCount == 0 && codeSize == 0 && !m_run.classHeader.empty() &&
        PeekInput(0) == kActionPush) {
        m_inFunction = 0;
        m_registerNames.CopyFrom(savedParameters);
        EndListingLine();
        m_skipFlush = true;
        return true;
    }

    const bool nested = savedInFunction || m_inFunction2;
    if (!DefineFunctionBody(*this, false, nested, name, header, codeSize)) return true;

    m_run.blockBase += Offset();
    m_inFunction = savedInFunction;
    m_registerNames.CopyFrom(savedParameters);
    EndListingLine();
    m_skipFlush = true;
    return true;
}

}  // namespace quillon
