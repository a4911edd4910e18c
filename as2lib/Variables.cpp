// Variables, members and properties: reads and writes of variables, object members and
// clip properties, local declarations, delete, increment, enumerate, and a discarded
// value turned into a statement. Most of the pattern knowledge of the decompiler lives
// here: set and eval, for-in headers, typed catch clauses, post-increments and the
// members of an ActionScript 2 class.
#include <algorithm>

#include "DecompileContext.h"
#include "NameText.h"

namespace quillon {

namespace {

constexpr const char* kPropertyNames[22] = {
    "_x",          "_y",      "_xscale",   "_yscale",  "_currentframe", "_totalframes", "_alpha",
    "_visible",    "_width",  "_height",   "_rotation", "_target",      "_framesloaded", "_name",
    "_droptarget", "_url",    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse",
    "_ymouse"};

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool IsIncDec(int code) { return code == kActionIncrement || code == kActionDecrement; }

// The property name of an index text; a text that is no integer names nothing.
std::string PropertyName(std::string index) {
    CDecompileContext::UnquoteName(index);
    size_t i = 0;
    while (i < index.size() && (index[i] == ' ' || index[i] == '\t')) ++i;
    if (i < index.size() && (index[i] == '+' || index[i] == '-')) ++i;
    if (i >= index.size() || index[i] < '0' || index[i] > '9') return std::string();
    int n = -1;
    if (!CDecompileContext::ParseIntText(index, n)) return std::string();
    if (n < 0 || n > 21) return std::string();
    return kPropertyNames[n];
}

// The property's name, or the index itself when it names no property (an index out of
// range, a value computed at run time), so that the text never loses it.
std::string PropertyNameOrIndex(const std::string& index) {
    std::string name = PropertyName(index);
    if (!name.empty() || index.empty()) return name;
    return index;
}

// Names joined by dots ("a", "_root.mc.x"): a text that can be read or assigned as it
// stands.
bool IsNamePath(const std::string& text) {
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = std::string_view(text).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!CDecompileContext::IsIdentifierName(part)) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

std::string Before(const std::string& text, char c) {
    size_t at = text.find(c);
    return at == std::string::npos ? text : text.substr(0, at);
}

std::string AfterLast(const std::string& text, char c) {
    size_t at = text.rfind(c);
    return at == std::string::npos ? text : text.substr(at + 1);
}

void AddOnce(CConstantPool& list, const std::string& name) {
    if (!list.Contains(name)) list.Append(name);
}

}  // namespace

// The run offset ends the 11-byte sequence that drains an enumeration after a for-in
// loop (Push null, Equals2, Not, If back).
static bool EndsInDrain(const CDecompileRun& run, int end) {
    return run.ByteAt(end - 11) == kActionPush && run.ByteAt(end - 7) == kActionEquals2 &&
           run.ByteAt(end - 6) == kActionNot && run.ByteAt(end - 5) == kActionIf;
}

// Appends a ready line (it already ends with its line end) to the source text.
static void AppendSource(CDecompileContext& ctx, const std::string& text) {
    ctx.ChargeText(text.size());
    ctx.m_source.Append(text);
}

// The for-in body that follows a header: the innermost pending block end is the loop's
// closer; the body runs up to the closing 5-byte jump.
static int TakeLoopCloser(CDecompileContext& ctx, int& start, int& length) {
    start = 0;
    length = 0;
    ctx.m_blockEnds.Top(start, length);
    ctx.m_blockEnds.Drop();
    // With the SWF 6 drain sequence after the loop, the body's range takes in the
    // loop's closing jump: the body's walk writes the closing brace, one level up.
    if (EndsInDrain(ctx.m_run, start + length)) --ctx.m_indent;
    return start + length - ctx.m_run.asCodeOffset - 5;
}

// Finishes the header of the for-in loop that StructureLoop opened ("for(" + head) and
// walks its body.
void CDecompileContext::WalkForInBody(const std::string& head) {
    m_enumerateSeen = 0;
    m_enumerate2Seen = 0;
    AppendSource(*this, head + "){\r\n");
    m_forPending = 0;
    m_run.forLoopOpen = 0;
    int s = 0, n = 0;
    int body = TakeLoopCloser(*this, s, n);
    // The loop's end, against which a jump in the body counts as "break;"; the closing
    // jump of the loop takes it off again.
    // With SWF 6 enumeration the loop ends in the 11-byte sequence that drains the
    // enumerated names (Push null, Equals2, Not, If back); a break jumps there.
    m_run.loopEnds.push_back(ForInBreakTarget(s + n));
    DecompileNestedBlock(nullptr, body);
}

int CDecompileContext::ForInBreakTarget(int end) const {
    return EndsInDrain(m_run, end) ? end - 11 : end;
}

// A for-in body that uses the register holding each name as it is, instead of first
// assigning it to a variable: the register is the loop's variable.
bool CDecompileContext::ForInOverRegister() {
    if (!m_forPending || !(m_enumerateSeen || m_enumerate2Seen) || m_lastStoredRegister < 0) return false;
    const int r = m_lastStoredRegister;
    // The usual body starts by naming the register: Push name, register; SetVariable or
    // DefineLocal (or a StoreRegister of it in a function's register).
    const int first = Offset();
    if (InputByte(first) == kActionPush) {
        const int length = InputU16(first + 1);
        const int after = InputByte(first + 3 + length);
        const bool lastIsRegister = length >= 2 && InputByte(first + 3 + length - 2) == 4 &&
                                    InputByte(first + 3 + length - 1) == r;
        if (lastIsRegister && (after == kActionSetVariable || after == kActionDefineLocal ||
                               after == kActionStoreRegister || after == kActionSetMember))
            return false;
    }
    const std::string name = "_local" + std::to_string(r);
    std::string object;
    if (m_inFunction2) {
        if (!m_function2Registers.GetText(r, object)) return false;
        m_function2Registers.SetEntry(r, name, -1, 1);
    } else {
        if (!m_localNames.GetText(r, object)) return false;
        m_localNames.SetText(r, name);
    }
    if (object.empty() || object == name) return false;
    WalkForInBody("var " + name + " in " + object);
    return true;
}

bool CDecompileContext::FoldStepIntoOldValue(int depth, const std::string& step) {
    if (step.size() < 3) return false;
    const bool prefix = step.compare(0, 2, "++") == 0 || step.compare(0, 2, "--") == 0;
    const bool postfix = step.compare(step.size() - 2, 2, "++") == 0 || step.compare(step.size() - 2, 2, "--") == 0;
    if (prefix == postfix) return false;
    const std::string op = prefix ? step.substr(0, 2) : step.substr(step.size() - 2);
    const std::string name = prefix ? step.substr(2) : step.substr(0, step.size() - 2);
    return m_valueStack.ReplaceBelowTop(depth, name, name + op);
}

bool CDecompileContext::ActionPop() {
    WriteActionName(kActionPop);
    if (!HasValues(1)) return true;
    const bool discard =
        (CodeBack(3) == kActionPushDuplicate && CodeBack(2) == kActionIf && PeekInput(0) == kActionPush) ||
        (m_inClass && CodeBack(3) == kActionGetMember && CodeBack(2) == kActionStoreRegister) ||
        m_prevActionCode == kActionSetVariable || m_prevActionCode == kActionStoreRegister;
    std::string v = PopValue();
    DropOrigins(1);
    if (!discard) m_statement = std::move(v);
    return true;
}

bool CDecompileContext::ActionGetVariable() {
    WriteActionName(kActionGetVariable);
    if (!HasValues(1)) return true;
    std::string x = PopValue();
    DropOrigins(1);
    // "x += ..." compiles to Push "x", PushDuplicate, GetVariable: the duplicated
    // literal names the variable just as a pushed one does.
    const bool literalName =
        m_prevActionCode == kActionPushDuplicate && x.size() >= 2 && x.front() == '"' && x.back() == '"';
    if (m_prevActionCode != kActionPush && !literalName) {
        PushValue("eval(" + x + ")", ValueOrigin::kGetVariable);
        return true;
    }
    const std::string nameText = x;
    x = BareName(x);
    if (x == "\"/:$version\"") x = "getVersion()";
    // A name that is no dotted path of names ("_root.3", "/mc:v") is read by eval.
    else if (!IsNamePath(x)) x = "eval(" + nameText + ")";
    PushValue(std::move(x), ValueOrigin::kGetVariable);
    return true;
}

bool CDecompileContext::ActionSetVariable() {
    WriteActionName(kActionSetVariable);
    if (!HasValues(2)) return true;
    std::string b = PopValue();
    std::string a = PopValue();
    DropOrigins(2);
    const std::string nameText = a;
    a = BareName(a);
    if (m_prevActionCode == kActionPush && CodeBack(3) == kActionGetVariable) {
        m_statement = "set(" + a + "," + b + ")";
        DropOrigins(1);
        return true;
    }
    if (m_forPending && (m_enumerateSeen || m_enumerate2Seen)) {
        WalkForInBody(a + " in " + b);
        return true;
    }
    if (b.empty()) b = "\"\"";
    // A name that is no identifier (a slash path "../mc:v", a quoted text) stays quoted:
    // assigning to a string literal is no statement, set() says the same.
    const bool pathName = IsNamePath(a) && a != "this";
    std::string text = pathName ? a + "=" + b : "set(" + (IsStringLiteral(nameText) ? nameText : a) + "," + b + ")";
    if (IsIncDec(m_prevActionCode)) {
        if (PeekInput(0) == kActionSetVariable) {
            // A second assignment follows and takes "x++" as its value.
            m_valueStack.Drop();
            m_valueStack.Push(b);
        } else if (!FoldStepIntoOldValue(0, b)) {
            m_statement = b;
        }
        return true;
    }
    if (m_prevActionCode == kActionStoreRegister) {
        const int stored = m_lastStoredRegister;
        const bool step = IsIncDec(CodeBack(3));
        auto nameRegister = [&](const std::string& name) {
            if (stored < 0) return;
            if (m_inFunction2 == 1) m_function2Registers.SetText(stored, name);
            else m_localNames.SetText(stored, name);
        };
        const bool readNext = PeekInput(0) == kActionPush && PeekInput(3) == 4 && PeekInput(4) == stored;
        if (readNext && (step || !pathName || RegisterReadsAhead(stored) <= 1)) {
            // "v = (register = value)" read once, right away: the assignment stands
            // where the register is read ("x = y = 5").
            nameRegister(step ? b : text);
            return true;
        }
        // Otherwise the assignment is a statement of its own, and the register reads as
        // the variable, so the value (a function, an object, a step) is not made again.
        m_statement = step ? b : text;
        if (pathName) nameRegister(a);
        return true;
    }
    m_statement = std::move(text);
    return true;
}

// How many pushes of register r follow in this walk's bytes before r is stored again
// (function bodies, with registers of their own, left out); counting stops at 2, and
// the look goes no farther than kReadsAheadSpan bytes.
int CDecompileContext::RegisterReadsAhead(int r) const {
    constexpr int kReadsAheadSpan = 16384;
    int reads = 0;
    const int cap = std::min(m_input.Capacity(), Offset() + kReadsAheadSpan);
    for (int pos = Offset(); pos < cap && reads < 2;) {
        const uint8_t code = InputByte(pos);
        const int length = code >= 0x80 ? InputU16(pos + 1) : 0;
        const int data = pos + 3;
        int next = code >= 0x80 ? data + length : pos + 1;
        if (code == kActionStoreRegister && InputByte(data) == r) break;
        if (code == kActionDefineFunction || code == kActionDefineFunction2) next += InputU16(next - 2);
        if (code == kActionPush) {
            for (int at = data; at < data + length && at < cap;) {
                const uint8_t type = InputByte(at++);
                if (type == 0) {
                    while (at < data + length && InputByte(at) != 0) ++at;
                    ++at;
                } else if (type == 4) {
                    if (InputByte(at) == r) ++reads;
                    ++at;
                } else {
                    static constexpr int kSizes[10] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
                    at += type < 10 ? kSizes[type] : length;
                }
            }
        }
        pos = next;
    }
    return reads;
}

bool CDecompileContext::ActionGetProperty() {
    WriteActionName(kActionGetProperty);
    if (!HasValues(2)) return true;
    std::string index = PopValue();
    std::string target = PopValue();
    DropOrigins(2);
    if (target != "\"\"") PushValue("getProperty(" + target + "," + PropertyNameOrIndex(index) + ")", ValueOrigin::kGetProperty);
    else PushValue(PropertyName(index), ValueOrigin::kGetProperty);
    return true;
}

bool CDecompileContext::ActionSetProperty() {
    WriteActionName(kActionSetProperty);
    if (!HasValues(3)) return true;
    std::string value = PopValue();
    std::string index = PopValue();
    std::string target = PopValue();
    DropOrigins(3);
    if (!target.empty()) m_statement = "setProperty(" + target + "," + PropertyNameOrIndex(index) + "," + value + ")";
    else m_statement = PropertyName(index) + "=" + value;
    return true;
}

bool CDecompileContext::ActionDelete() {
    WriteActionName(kActionDelete);
    if (!HasValues(2)) return true;
    std::string m = PopValue();
    std::string o = Paren(PopValue());
    std::string text = "delete " + o;
    std::string name = m;
    UnquoteName(name);
    if (TopOrigin() == ValueOrigin::kPush && MatchIdentifierPattern(name) && !IsReservedWord(name, ScriptLanguage::kActionScript2)) text += "." + name;
    else text += "[" + m + "]";
    DropOrigins(2);
    PushValue(std::move(text), ValueOrigin::kDelete);
    return true;
}

bool CDecompileContext::ActionDelete2() {
    WriteActionName(kActionDelete2);
    if (!HasValues(1)) return true;
    std::string name = PopValue();
    DropOrigins(1);
    name = BareName(name);
    PushValue("delete " + Paren(name), ValueOrigin::kDelete2);
    return true;
}

bool CDecompileContext::ActionDefineLocal() {
    WriteActionName(kActionDefineLocal);
    if (!HasValues(2)) return true;
    std::string v = PopValue();
    std::string n = PopValue();
    DropOrigins(2);
    const std::string nameText = n;
    n = BareName(n);
    if (m_forPending) {
        AppendSource(*this, "var " + n + " in " + v + "){\r\n");
        m_forPending = 0;
        m_run.forLoopOpen = 0;
        int s = 0, len = 0;
        int body = TakeLoopCloser(*this, s, len);
        m_run.blockBase += Offset();
        m_loopEnd = m_forStart + len;
        m_run.loopEnds.push_back(m_loopEnd);
        DecompileNestedBlock(nullptr, body);
        return true;
    }
    if (m_catchInRegister && CodeBack(2) == kActionStackSwap && CodeBack(3) == kActionPush) {
        // The catch variable of a register catch: "catch(" was written by the try for
        // the first clause; each later clause of a typed chain closes the one before.
        if (m_source.Str().find_first_not_of(" \t\r\n") != std::string::npos) {
            --m_indent;
            EmitLine("}", "\r\n");
            EmitLine("catch(", "");
            ++m_indent;
        }
        if (CodeBack(4) == kActionIf) AppendSource(*this, n + ":" + Before(v, '(') + "){\r\n");
        else AppendSource(*this, n + "){\r\n");
        return true;
    }
    if (IsStringLiteral(nameText) && !IsIdentifierName(n)) {
        if (!m_inFunction && !m_inFunction2) {
            // Outside a function the player sets the variable the path names, as
            // SetVariable does.
            const bool pathName = IsNamePath(n) && n != "this";
            m_statement = pathName ? n + "=" + v : "set(" + nameText + "," + v + ")";
            return true;
        }
        // Inside a function the local takes the whole text as its name.
        n = LiteralTextToIdentifier(std::string_view(nameText).substr(1, nameText.size() - 2),
                                    ScriptLanguage::kActionScript2);
    }
    m_statement = "var " + n + " = " + v;
    return true;
}

bool CDecompileContext::ActionDefineLocal2() {
    WriteActionName(kActionDefineLocal2);
    if (!HasValues(1)) return true;
    std::string name = PopValue();
    DropOrigins(1);
    const std::string nameText = name;
    name = BareName(name);
    if (IsStringLiteral(nameText) && !IsIdentifierName(name)) {
        if (!m_inFunction && !m_inFunction2) {
            // Outside a function the variable the path names is made where missing and
            // keeps its value where present.
            const bool pathName = IsNamePath(name) && name != "this";
            m_statement = pathName ? name + "=" + name : "set(" + nameText + ",eval(" + nameText + "))";
            return true;
        }
        name = LiteralTextToIdentifier(std::string_view(nameText).substr(1, nameText.size() - 2),
                                       ScriptLanguage::kActionScript2);
    }
    m_statement = "var " + name;
    return true;
}

bool CDecompileContext::ActionTargetPath() {
    WriteActionName(kActionTargetPath);
    if (!HasValues(1)) return true;
    std::string x = PopValue();
    DropOrigins(1);
    PushValue("targetPath (" + x + ")", ValueOrigin::kTargetPath);
    return true;
}

bool CDecompileContext::ActionEnumerate() {
    WriteActionName(kActionEnumerate);
    m_enumerateSeen = 1;
    return true;
}

bool CDecompileContext::ActionEnumerate2() {
    WriteActionName(kActionEnumerate2);
    m_enumerate2Seen = 1;
    return true;
}

// Increment and decrement: the operator goes before the value when a StoreRegister
// follows, after it otherwise. Both leave the same origin.
// A step whose value goes on to anything else than an assignment is the number plus or
// minus one ("print(0++)" would step a literal).
static bool StepValue(CDecompileContext& ctx, int code, const char* op) {
    ctx.WriteActionName(code);
    if (!ctx.HasValues(1)) return true;
    const bool number = ctx.TopOrigin() == ValueOrigin::kDecrement;
    std::string x = ctx.PopValue();
    ctx.DropOrigins(1);
    const uint8_t next = ctx.PeekInput(0);
    if (next != kActionStoreRegister && next != kActionSetVariable && next != kActionSetMember) {
        const std::string operand = number || CDecompileContext::IsNumberText(x) ? x : "Number(" + x + ")";
        ctx.PushValue("(" + operand + (code == kActionIncrement ? " + 1" : " - 1") + ")", ValueOrigin::kDecrement);
        return true;
    }
    ctx.PushValue(next == kActionStoreRegister ? op + x : x + op, ValueOrigin::kDecrement);
    return true;
}

bool CDecompileContext::ActionIncrement() { return StepValue(*this, kActionIncrement, "++"); }
bool CDecompileContext::ActionDecrement() { return StepValue(*this, kActionDecrement, "--"); }

bool CDecompileContext::ActionGetMember() {
    WriteActionName(kActionGetMember);
    if (!HasValues(2)) return true;
    std::string m = PopValue();
    std::string o = PopValue();
    const bool fromRegister = TopOrigin() == ValueOrigin::kPushRegister;
    // A string literal names the member (o.name, o["a b"]); a string literal object
    // stays one ("abc".length); class texts compare the object with the class path.
    const bool literalMember = !fromRegister && IsStringLiteral(m);
    const std::string memberText = m;
    UnquoteName(m);
    if (m_inClass) UnquoteName(o);
    else o = MemberReceiver(o);
    DropOrigins(2);
    std::string text;
    if (o.empty() || (m.empty() && !literalMember)) {
        text = m;
    } else {
        if (m_inClass && o == "this" && !Has(m, "+") && !Has(m, ".") && !Has(m, "[") &&
            !m_run.classMembers.Contains(m) && !m_registerNames.Contains(m))
            m_run.classMembers.Append(m);
        if (literalMember) text = o + MemberSuffix(memberText);
        else if (m_prevActionCode == kActionPush && !fromRegister && IsIdentifierName(m)) text = o + "." + m;
        else text = o + "[" + m + "]";
    }
    if (m_inClass) {
        size_t at = text.find("this.");
        if (at != std::string::npos && !(o == "this" && m_registerNames.Contains(m))) text.erase(at, 5);
        size_t dot = text.find('.');
        if (dot != std::string::npos && !m_run.classHeader.empty() && text.compare(0, dot, m_run.classHeader) == 0)
            text.erase(0, dot + 1);
    }
    PushValue(std::move(text), ValueOrigin::kGetMember);
    return true;
}

// A member of this in a class method: its bare name, or this.name where a parameter of
// the method has that name.
std::string CDecompileContext::SelfMember(const std::string& name) const {
    return m_registerNames.Contains(name) ? "this." + name : name;
}

// The statement of o.m = v outside the class forms: a member named by a string after a
// dot where it can stand there, a computed member in brackets.
void CDecompileContext::WriteMemberStore(const MemberStore& s) {
    const std::string& o = s.object;
    const std::string& m = s.member;
    const std::string& memberText = s.memberText;
    const std::string& v = s.value;
    const bool computed = s.computed;
    const bool literalMember = s.literalMember;
    const bool memberFromRegister = s.memberFromRegister;
    if (IsIncDec(m_prevActionCode)) {
        if (!FoldStepIntoOldValue(0, v)) m_statement = v;
    } else if (m_prevActionCode == kActionStoreRegister && (v.rfind("++", 0) == 0 || v.rfind("--", 0) == 0)) {
        // "x = ++o.m": the stepped value lives on in the register and its later use
        // shows the step; a statement here would step the member twice.
    } else if (!computed && literalMember && !o.empty() && m != "default") {
        // A member named by a string: o.name when the name can stand after a dot.
        const std::string suffix = MemberSuffix(memberText);
        m_statement = o + suffix + (suffix[0] == '.' ? "=" : " = ") + v;
        // "o.name = (register = value)": the register reads as the member from now
        // on, so a stored function or object is not written out again where it is used.
        if (m_prevActionCode == kActionStoreRegister && !m_inFunction2 && m_lastStoredRegister >= 0 &&
            IsNamePath(o + suffix)) {
            std::string held;
            std::string stored = v;
            UnquoteName(stored);
            if (m_localNames.GetText(m_lastStoredRegister, held) && held == stored)
                m_localNames.SetText(m_lastStoredRegister, o + suffix);
        }
    } else if (computed || Has(m, ".") || Has(m, "/") || Has(m, "+") || Has(m, "-") || Has(m, "*")) {
        if (IsZeroText(m)) m_statement = o + "[0]=" + v;
        else m_statement = o + "[" + m + "]=" + v;
    } else if (!m.empty() &&
               (IsNumberText(m) || m[0] == '"' || (memberFromRegister && m_function2Registers.Contains(m)))) {
        m_statement = o + "[" + m + "] = " + v;
    } else if (m == "default") {
        m_statement = o + "[\"default\"] = " + v;
    } else if (!o.empty() && !IsIdentifierName(m)) {
        // A member named by a value that is no name (a call, an array): by its value.
        m_statement = o + "[" + m + "]=" + v;
    } else {
        m_statement = (o.empty() ? std::string() : o + ".") + m + "=" + v;
    }
}

bool CDecompileContext::ActionSetMember() {
    WriteActionName(kActionSetMember);
    if (!HasValues(3)) {
        m_valueStack.Clear();
        return true;
    }
    std::string v = PopValue();
    const int memberKind = m_valueStack.TopValue();
    std::string m = PopValue();
    const int objectKind = m_valueStack.TopValue();
    std::string o = PopValue();
    const std::string memberText = m;
    UnquoteName(m);
    UnquoteName(o);
    o = MemberReceiver(Paren(o));
    DropOrigins(1);
    const bool memberFromVariable = TopOrigin() == ValueOrigin::kGetVariable;
    const bool memberFromRegister = TopOrigin() == ValueOrigin::kPushRegister;
    DropOrigins(2);
    const bool computed = memberKind == 1 || objectKind == 0 || memberFromVariable;
    const bool literalMember = !memberFromRegister && IsStringLiteral(memberText);
    const MemberStore store{o, m, memberText, v, computed, literalMember, memberFromRegister};

    if (!m_inClass) {
        WriteMemberStore(store);
        return true;
    }

    // Rebuilding an ActionScript 2 class.
    if (o.empty()) return true;
    if (!m_inFunction && !m_inFunction2) {
        m_statement = (o == m_run.classHeader ? "static var " : "var ") + m + "=" + v;
        AddOnce(m_run.classMethods, m);
        return true;
    }
    const std::string t1 = Before(o, '.');
    const std::string t2 = AfterLast(o, '.');
    if (t1 == m_run.classHeader && t2 == "prototype") {
        m_statement = "var " + m + "=" + v;
        AddOnce(m_run.classMethods, m);
    } else if (!t1.empty() && t1 == m_run.classHeader && t2 == m_run.classHeader) {
        const std::string prefix = m_run.classHeader + ".";
        if (v.compare(0, prefix.size(), prefix) == 0) v.erase(0, prefix.size());
        if (m_isChild) {
            if (IsIncDec(m_prevActionCode)) {
                if (Before(v, '+') == m) m_statement = v;
            } else {
                m_statement = m + "=" + v;
            }
        } else {
            m_statement = "static var " + m + "= " + v;
            AddOnce(m_run.classMethods, m);
        }
    } else if (t1 == "prototype" && t2 == "prototype") {
        m_statement = "var " + m + "=" + v;
        AddOnce(m_run.classMethods, m);
    } else if (o == "this") {
        if (Has(m, "[")) {
            m_statement = "this[" + m + "] =" + v;
        } else if (Has(m, "+")) {
            std::string t = AfterLast(m, '+');
            if (Has(t, "()")) {
                AddOnce(m_run.classMembers, Before(t, '('));
                m_statement = "set(" + m + "," + v + ")";
            } else {
                AddOnce(m_run.classMembers, t);
                m_statement = "this[" + m + "] =" + v;
            }
        } else {
            m_statement = SelfMember(m) + "=" + v;
            AddOnce(m_run.classMembers, m);
        }
    } else {
        // any other object: a local, a parameter, a member of a member
        WriteMemberStore(store);
    }
    return true;
}

}  // namespace quillon
