// One AVM2 instruction at a time: operands are read, value texts popped and
// pushed, statements written; branches and switches go to the flow structuring.
#include <string>
#include <utility>
#include <vector>

#include "MethodBody.h"
#include "Multiname.h"
#include "TextUtil.h"

namespace Ostrelin {

namespace {

std::string PopText(DecompilerModule& m)
{
    StackNode node;
    m.PopNode(node);
    return std::move(node.text);
}

// before + text + after, built in place.
std::string Enclose(const char* before, const std::string& text, const char* after = "")
{
    std::string out(before);
    out += text;
    out += after;
    return out;
}

}  // namespace

// Entry 0 of a pool is its placeholder even when the block has no entries.
bool DecompilerModule::InPool(uint32_t index, size_t poolSize) const
{
    return m_model != nullptr && (index == 0 || index < poolSize);
}

bool DecompilerModule::TranslateOpcode(int opcode, int level)
{
    uint32_t u = 0;
    uint32_t count = 0;
    int32_t offset = 0;
    uint8_t byte = 0;

    switch (opcode) {
    // Operands that carry nothing for the text.
    case 0x08:  // kill
    case 0x06:  // dxns
    case 0x86:  // astype
    case 0xF0:  // debugline
    case 0xF1:  // debugfile
    case 0x92:  // inclocal
    case 0x94:  // declocal
    case 0xC2:  // inclocal_i
    case 0xC3:  // declocal_i
        ReadU30(u);
        break;
    case 0xEF:  // debug: kind byte, u30 name, register byte, u30 extra
        // The whole instruction is read: compilers put line numbers in the last
        // operand, which walked as an opcode would swallow the instructions after it.
        if (ReadByte(byte) && ReadU30(u) && ReadByte(byte))
            ReadU30(u);
        break;
    case 0x29: {  // pop
        // A call whose result nobody uses was written for its effect: keep it as a
        // statement instead of losing it with the value.
        const StackNode* top = m_stack.Top();
        if (top && top->call && !top->text.empty())
            WriteStatement(top->text);
        m_stack.Drop();
        break;
    }
    case 0x03:  // throw
    case 0x1C:  // pushwith
    case 0x30:  // pushscope
        PopText(*this);
        break;
    case 0x6F:  // setglobalslot
        if (ReadU30(u))
            PopText(*this);
        break;
    case 0x05:  // setsuper
        if (ReadU30(u)) {
            PopText(*this);
            PopText(*this);
        }
        break;
    case 0x49:  // constructsuper
        if (ReadU30(count)) {
            // The arguments of the base constructor are kept; a call without any is
            // the implicit one and writes nothing.
            if (count > 0)
                WriteStatement("super" + ArgumentList(count));
            PopText(*this);
        }
        break;
    case 0x13:  // ifeq
    case 0x16:  // ifle
    case 0x17:  // ifgt
    case 0x18:  // ifge
    case 0x19:  // ifstricteq
        if (ReadS24(offset)) {
            std::string y = PopText(*this);
            std::string x = PopText(*this);
            // Forward, the branch is not followed. Backward to the label of the loop
            // body just walked, it is that loop's test: the body is joined to it.
            if (offset < 0 && LastBlockIsLoopAt(static_cast<int64_t>(m_cursor) + offset)) {
                const char* op = opcode == 0x13 ? "==" : opcode == 0x16 ? "<=" : opcode == 0x17 ? ">"
                               : opcode == 0x18 ? ">=" : "===";
                std::string condition = "(" + x + op + y + ")";
                if (condition.size() > kMaxExpressionText)
                    condition.resize(kMaxExpressionText);
                WriteLoop(condition);
            }
        }
        break;
    case 0x1A:  // ifstrictne
        if (ReadS24(offset)) {
            std::string y = PopText(*this);
            std::string x = PopText(*this);
            if (m_inSwitch) {
                m_switch.expression = std::move(y);
                m_switch.caseValues.push_back(std::move(x));
                m_switch.caseIndices.push_back(CaseIndexAt(m_cursor));
                ++m_switch.caseCount;
                SkipToNextTest(offset);
            }
        }
        break;

    // Constants.
    case 0x20: PushText("Null"); break;
    case 0x21: PushText("undefined"); break;
    case 0x26: PushText("true"); break;
    case 0x27: PushText("false"); break;
    case 0x28: PushText("NaN"); break;
    case 0x24:  // pushbyte
        if (ReadByte(byte))
            PushText(IntToText(static_cast<int8_t>(byte)));
        break;
    case 0x25:  // pushshort
        if (ReadU30(u))
            PushText(std::to_string(u));
        break;
    case 0x2D:  // pushint
        if (ReadU30(u))
            PushText(InPool(u, m_model ? m_model->ints.size() : 0) ? IntToText(m_model->Int(u)) : std::string());
        break;
    case 0x2E:  // pushuint
        if (ReadU30(u))
            PushText(InPool(u, m_model ? m_model->uints.size() : 0) ? std::to_string(m_model->UInt(u)) : std::string());
        break;
    case 0x2C:  // pushstring
        if (ReadU30(u))
            PushText(InPool(u, m_model ? m_model->strings.size() : 0) ? QuoteLiteral(m_model->String(u)) : std::string());
        break;
    case 0x2F:  // pushdouble
    case 0x31:  // pushnamespace
        if (ReadU30(u))
            PushText(std::string());
        break;

    // Stack shuffling.
    case 0x2A: {  // dup
        if (m_stack.Top()) {
            // Once a call's result is used twice, neither copy stands for the call.
            StackNode copy;
            PopNode(copy);
            copy.call = false;
            PushNode(copy);
            PushNode(copy);
        } else {
            PushText(std::string());
        }
        break;
    }
    case 0x2B: {  // swap
        std::string y = PopText(*this);
        std::string x = PopText(*this);
        PushText(std::move(y));
        PushText(std::move(x));
        break;
    }

    // Values that leave no text.
    case 0x57:  // newactivation
    case 0x64:  // getglobalscope
        PushText(std::string());
        break;
    case 0x65:  // getscopeobject
    case 0x6E:  // getglobalslot
    case 0x5A:  // newcatch
        if (ReadU30(u))
            PushText(std::string());
        break;
    case 0x32:  // hasnext2
        if (ReadU30(u) && ReadU30(u))
            PushText(std::string());
        break;
    case 0x04:  // getsuper
    case 0x6C:  // getslot
    case 0x6A:  // deleteproperty
    case 0x58:  // newclass
    case 0xB2:  // istype
        if (ReadU30(u)) {
            PopText(*this);
            PushText(std::string());
        }
        break;
    case 0x1F:  // hasnext
    case 0x87:  // astypelate
    case 0xB1:  // instanceof
    case 0xB4:  // in
        PopText(*this);
        PopText(*this);
        PushText(std::string());
        break;
    case 0x1E:    // nextname
    case 0x23: {  // nextvalue
        std::string y = PopText(*this);
        std::string x = PopText(*this);
        if (level == kLoopBody) {
            std::string header = y + " in " + x;
            if (header.size() > kMaxExpressionText)
                header.resize(kMaxExpressionText);
            (opcode == 0x1E ? m_forInText : m_forEachText) = std::move(header);
        }
        PushText(std::string());
        break;
    }

    // Names and properties.
    case 0x5D:  // findpropstrict
    case 0x5E:  // findproperty
        if (ReadU30(u)) {
            RuntimeDrop(u);
            StackNode node;
            node.mark = IsMemberName(ResolveNameText(u)) ? 1 : 0;
            PushNode(node);
        }
        break;
    case 0x60:  // getlex
        if (ReadU30(u))
            PushText(ResolveNameText(u));
        break;
    case 0x66:  // getproperty
        if (ReadU30(u)) {
            RuntimeDrop(u);
            std::string object = PopText(*this);
            std::string name = ResolveNameText(u);
            StackNode node;
            node.mark = IsMemberName(name) ? 2 : 0;
            node.text = ReceiverForm(object, name);
            PushNode(node);
        }
        break;
    case 0x59:  // getdescendants
        if (ReadU30(u))
            PushText(PopText(*this) + ".Descendants");
        break;
    case 0x61:  // setproperty
        if (ReadU30(u)) {
            std::string value = PopText(*this);
            RuntimeDrop(u);
            std::string object = PopText(*this);
            std::string name = ResolveNameText(u);
            if (!IsMemberName(name))
                WriteStatement(ReceiverForm(object, name) + "= " + value);
        }
        break;
    case 0x68:  // initproperty
        if (ReadU30(u)) {
            std::string value = PopText(*this);
            RuntimeDrop(u);
            PopText(*this);
            WriteStatement(ResolveNameText(u) + "= " + value);
        }
        break;
    case 0x6D:  // setslot
        if (ReadU30(u)) {
            std::string value = PopText(*this);
            PopText(*this);
            std::string name;
            int seenBefore = 1;
            bool known = m_method != nullptr && m_method->slotNames.Lookup(u, name, seenBefore);
            if (known && seenBefore == 0)
                WriteStatement("var " + name + ":" + value);
            else
                WriteStatement(name + "= " + value);
        }
        break;

    // Registers.
    case 0x62:  // getlocal
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: {
        uint32_t reg = static_cast<uint32_t>(opcode - 0xD0);
        if (opcode == 0x62 && !ReadU30(reg))
            break;
        std::string name;
        m_locals.GetName(reg, name);
        PushText(std::move(name));
        break;
    }
    case 0x63:  // setlocal
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7: {
        uint32_t reg = static_cast<uint32_t>(opcode - 0xD4);
        if (opcode == 0x63 && !ReadU30(reg))
            break;
        StackNode value;
        PopNode(value);
        std::string name;
        m_locals.GetName(reg, name);
        if (opcode != 0x63 && (value.mark == 1 || value.mark == 2))
            break;  // the value stands for a class member
        if (m_locals.IsFirstAssignment(reg))
            WriteStatement("var " + name + ": " + value.text);
        else
            WriteStatement(name + "= " + value.text);
        break;
    }

    // Conversions and unary operators.
    case 0x70: PushText(Enclose("ToString (", PopText(*this), ")")); break;
    case 0x73: PushText(Enclose("ToInt32 (", PopText(*this), ")")); break;
    case 0x74: PushText(Enclose("ToUint32 (", PopText(*this), ")")); break;
    case 0x75: PushText(Enclose("ToNumber (", PopText(*this), ")")); break;
    case 0x76: PushText(Enclose("ToBoolean (", PopText(*this), ")")); break;
    case 0x07: PushText(Enclose("( ToString ", PopText(*this), ")")); break;
    case 0x71: PushText(Enclose("( ToXmlString algorithm  ", PopText(*this), ")")); break;
    case 0x72: PushText(Enclose("( EscapeAttributeValue  ", PopText(*this), ")")); break;
    case 0x95: PushText(Enclose("typeof(", PopText(*this), ")")); break;
    case 0x96: PushText(Enclose("-ToBoolean (", PopText(*this), ")")); break;
    case 0x97: PushText(Enclose("~", PopText(*this))); break;
    case 0x90:
    case 0xC4:
        PushText(Enclose("-", PopText(*this)));
        break;
    case 0x91:  // increment
    case 0xC0:
    case 0x93:  // decrement
    case 0xC1:
        // Written as a statement and also left on the stack as a value.
        PushText(Enclose(opcode == 0x91 || opcode == 0xC0 ? " ++" : "-- ", PopText(*this)));
        WriteStatement(m_stack.Top()->text);
        break;
    case 0x80:  // coerce
        if (ReadU30(u)) {
            std::string v = PopText(*this);
            PushText(v == "Null" ? ResolveNameText(u) : std::move(v));
        }
        break;
    case 0x82: {  // coerce_a
        std::string v = PopText(*this);
        PushText(v == "undefined" ? std::string("*") : std::move(v));
        break;
    }
    case 0x85: {  // coerce_s
        std::string v = PopText(*this);
        if (v == "Null") {
            PushText("String");
        } else {
            Quote(v);
            PushText(std::move(v));
        }
        break;
    }

    // Binary operators: y is the top entry, x the one below it.
    case 0xA0: case 0xC5: case 0xA1: case 0xC6: case 0xA2: case 0xC7: case 0xA3: case 0xA4:
    case 0xA5: case 0xA6: case 0xA7: case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC:
    case 0xAD: case 0xAE: case 0xAF: case 0xB0: case 0xB3: {
        std::string y = PopText(*this);
        std::string x = PopText(*this);
        std::string t;
        switch (opcode) {
        case 0xA0: case 0xC5: t = x + "+" + y; break;
        case 0xA1: t = "ToNumber(" + x + ")" + "-" + "ToNumber(" + y + ")"; break;
        case 0xC6: t = "ToUint32(" + x + ")" + "-" + "ToUint32(" + y + ")"; break;
        case 0xA2: case 0xC7: t = y + "*" + x; break;
        case 0xA3: t = "ToNumber (" + x + ")" + "/" + "ToNumber (" + y + ")"; break;
        case 0xA4: t = x + "%" + y; break;
        case 0xA5: t = x + "<<" + "(" + y + "&0x1F)"; break;
        case 0xA6: t = "ToInt32(" + x + ")" + ">>" + "(" + "ToUInt32(" + y + ")" + "&0x1F)"; break;
        case 0xA7: t = "ToUInt32(" + x + ")" + ">>" + "(" + "ToUInt32(" + y + ")" + "&0x1F)"; break;
        case 0xA8: t = y + "&" + x; break;
        case 0xAA: t = y + "^" + x; break;
        case 0xA9: t = y + "|" + x; break;
        case 0xAB: t = "(" + x + "==" + y + ")"; break;
        case 0xAC: t = "(" + y + "==" + x + ")"; break;
        case 0xAD: t = "(" + x + "<" + y + ")"; break;
        case 0xAF: t = "(" + y + "<" + x + ")"; break;
        case 0xAE: t = x + "<=" + y; break;
        case 0xB0: t = y + "<=" + x; break;
        case 0xB3: t = x + " is " + y; break;
        default: break;
        }
        PushText(std::move(t));
        break;
    }

    // Returns, functions, calls, objects.
    case 0x47:
        WriteStatement("return");
        break;
    case 0x48:
        WriteStatement("return " + PopText(*this));
        break;
    case 0x40:  // newfunction
        if (ReadU30(u))
            PushText(WriteNestedFunction(u));
        break;
    case 0x41:  // call
        if (ReadU30(count)) {
            std::string args = ArgumentList(count);
            PopText(*this);
            std::string f = PopText(*this);
            PushCall(f + args);
        }
        break;
    case 0x42:  // construct
        if (ReadU30(count)) {
            for (uint32_t i = 0; i < count && m_stack.Count() > 0; ++i)
                m_stack.Drop();
            PushCall(PopText(*this) + ".");
        }
        break;
    case 0x43:  // callmethod
    case 0x44:  // callstatic
    case 0x45:  // callsuper
    case 0x4C:  // callproplex
    case 0x4E:  // callsupervoid
        if (ReadU30(u) && ReadU30(count)) {
            std::string args = ArgumentList(count);
            std::string r = PopText(*this);
            PushCall(r + "." + args);
        }
        break;
    case 0x46:  // callproperty
    case 0x4F:  // callpropvoid
        if (ReadU30(u) && ReadU30(count)) {
            std::string args = ArgumentList(count);
            RuntimeDrop(u);
            std::string receiver = PopText(*this);
            std::string text = ReceiverForm(receiver, ResolveNameText(u)) + args;
            if (opcode == 0x46)
                PushCall(std::move(text));
            else
                WriteStatement(text);
        }
        break;
    case 0x4A:  // constructprop
        if (ReadU30(u) && ReadU30(count)) {
            std::string args = ArgumentList(count);
            RuntimeDrop(u);
            PopText(*this);
            PushCall("new " + ResolveNameText(u) + args);
        }
        break;
    case 0x55:  // newobject
        if (ReadU30(count)) {
            std::vector<std::string> pairs;
            for (uint32_t i = 0; i < count && m_stack.Count() > 0; ++i) {
                std::string v = PopText(*this);
                std::string k = PopText(*this);
                StripQuotes(k);
                pairs.push_back(k + ":" + v);
            }
            // Pairs that the stack does not hold are ":" with two empty texts.
            uint64_t missing = count - pairs.size();
            std::string text;
            for (uint64_t i = 0; i < missing && text.size() <= kMaxExpressionText; ++i) {
                if (!text.empty() || i > 0)
                    text += ",";
                text += ":";
            }
            for (size_t i = pairs.size(); i-- > 0 && text.size() <= kMaxExpressionText;) {
                if (!text.empty())
                    text += ",";
                text += pairs[i];
            }
            Parenthesize(text);
            PushText(std::move(text));
        }
        break;
    case 0x56:  // newarray
        if (ReadU30(count)) {
            std::string list = ArgumentList(count);
            // "(a,b)" -> "[a,b]"
            list.front() = '[';
            list.back() = ']';
            PushText(std::move(list));
        }
        break;

    // Branches.
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x11: case 0x12: case 0x14: case 0x15: {
        if (!ReadS24(offset))
            break;
        std::string condition;
        if (opcode == 0x12) {
            condition = Enclose("(", PopText(*this), ")");
        } else if (opcode == 0x11) {
            PopText(*this);
            condition = "( true )";
        } else {
            std::string y = PopText(*this);
            std::string x = PopText(*this);
            const char* op = opcode == 0x14 ? "==" : (opcode == 0x0C || opcode == 0x15) ? "<"
                           : opcode == 0x0D ? "<=" : opcode == 0x0E ? ">" : ">=";
            condition = "(" + x + op + y + ")";
        }
        if (condition.size() > kMaxExpressionText)
            condition.resize(kMaxExpressionText);
        if (offset < 0)
            WriteLoop(condition);
        else if (!m_inSwitch)
            WriteIf(offset, std::move(condition));
        // In the dispatch code of a switch a forward branch only picks a case
        // number (a default placed before other cases): it is not an if.
        break;
    }
    case 0x10:  // jump
        HandleJump(level);
        break;
    case 0x1B:  // lookupswitch
        HandleLookupSwitch();
        break;

    default:
        // label, popscope, applytype, finddef, convert_o, checkfilter, the
        // coerce forms without text, and undefined opcodes: nothing.
        break;
    }

    m_text[1] += std::string();
    m_text[2] += std::string();
    return true;
}

}  // namespace Ostrelin
