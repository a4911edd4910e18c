#include "Interpreter.h"

#include <array>
#include <optional>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "ActionCodes.h"
#include "LoadVarsClass.h"
#include "TextCodes.h"

namespace rwplayer::avm1 {

namespace {

using Handler = void (Interpreter::*)(const Record&, Step&);

constexpr std::array<Handler, 256> kHandlers = [] {
    std::array<Handler, 256> table{};
#define ACTION(Name, code, listing, silent) table[code] = &Interpreter::Name;
#include "ActionCodes.def"
    return table;
}();

// The push value types of the Push action.
enum PushType : uint8_t {
    kPushString = 0,
    kPushFloat = 1,
    kPushNull = 2,
    kPushUndefined = 3,
    kPushRegister = 4,
    kPushBoolean = 5,
    kPushDouble = 6,
    kPushInteger = 7,
    kPushConstant8 = 8,
    kPushConstant16 = 9,
};

// Try's flags.
enum TryFlag : uint8_t {
    kTryHasCatch = 0x01,
    kTryHasFinally = 0x02,
    kTryCatchInRegister = 0x04,
};

// GetURL2's flags and GotoFrame2's.
enum UrlFlag : uint8_t {
    kUrlMethodMask = 0x03,
    kUrlLoadTarget = 0x40,
    kUrlLoadVariables = 0x80,
};
enum GotoFlag : uint8_t {
    kGotoPlay = 0x01,
    kGotoSceneBias = 0x02,
};

// A bounded reader of one record's data.
class RecordReader {
public:
    explicit RecordReader(const Record& r) : m_p(r.data), m_left(r.length) {}
    bool AtEnd() const { return m_left == 0; }
    uint8_t U8()
    {
        if (m_left < 1)
            return Fail<uint8_t>();
        --m_left;
        return *m_p++;
    }
    uint16_t U16()
    {
        const uint16_t lo = U8();
        return static_cast<uint16_t>(lo | (U8() << 8));
    }
    uint32_t U32()
    {
        const uint32_t lo = U16();
        return lo | (uint32_t{U16()} << 16);
    }
    std::string String()
    {
        const void* nul = std::memchr(m_p, 0, m_left);
        const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - m_p) : m_left;
        std::string s(reinterpret_cast<const char*>(m_p), n);
        const size_t used = nul ? n + 1 : n;
        m_p += used;
        m_left -= used;
        return s;
    }
    bool failed = false;

private:
    template <typename T> T Fail()
    {
        failed = true;
        return 0;
    }
    const uint8_t* m_p;
    size_t m_left;
};

bool ReadRecord(const std::vector<uint8_t>& bytes, size_t pos, Record& r)
{
    if (pos >= bytes.size())
        return false;
    r.code = bytes[pos];
    r.data = bytes.data() + pos + 1;
    r.length = 0;
    r.next = pos + 1;
    if (r.code >= 0x80) {
        if (pos + 3 > bytes.size())
            return false;
        r.length = bytes[pos + 1] | (bytes[pos + 2] << 8);
        r.data = bytes.data() + pos + 3;
        if (r.length > bytes.size() - pos - 3)
            return false;
        r.next = pos + 3 + r.length;
    }
    return true;
}

}  // namespace

// A clip's object whose clip has gone: as a scope it answers no name.
bool Interpreter::IsGoneClip(const Object* o)
{
    return o->display == nullptr && o->className == "MovieClip";
}

Outcome Interpreter::Run(size_t start, size_t end)
{
    const std::vector<uint8_t>& bytes = *a.bytes;
    end = std::min(end, bytes.size());
    size_t pos = start;
    while (pos < end) {
        m.SpendAction();
        Record r;
        if (!ReadRecord(bytes, pos, r))
            return {Flow::End, 0, {}};
        Step s;
        s.next = r.next;
        if (Handler h = kHandlers[r.code])
            (this->*h)(r, s);
        // A member read names the variable only right after that variable and its name.
        if (r.code != quillon::kActionGetVariable && r.code != quillon::kActionPush)
            m_lastVariableDepth = SIZE_MAX;
        if (s.exit)
            return s.outcome;
        if (a.endsWithTimeline && a.baseTarget->display == nullptr)
            return {Flow::End, 0, {}};
        pos = s.next;
        if (pos < start || pos > end)
            return {Flow::JumpOut, pos, {}};
    }
    return {};
}

// Stack and variables.

Value Interpreter::Pop()
{
    if (a.stack.empty())
        return {};
    Value v = std::move(a.stack.back());
    a.stack.pop_back();
    return v;
}

std::vector<Value> Interpreter::PopArguments()
{
    const double n = m.ToNumber(Pop());
    const size_t count = n > 0 ? static_cast<size_t>(std::min<double>(n, static_cast<double>(a.stack.size()))) : 0;
    std::vector<Value> args;
    args.reserve(count);
    for (size_t i = 0; i < count; ++i)
        args.push_back(Pop());
    return args;
}

Object* Interpreter::Timeline()
{
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it)
        if (it->isTarget)
            return it->object;
    return a.scope.empty() ? m.global : a.scope.back().object;
}

// Comparisons give booleans in movies of every version (a version 4 movie writes them as 1
// and 0).
Value Interpreter::Boolean(bool b) const { return b; }

Value Interpreter::LookUp(const std::string& name)
{
    const std::string key = m.Key(name);
    if (m.Version() < 5) {
        // Version 4 has variables and display properties only: no this, no clips by name,
        // no path names and no globals.
        for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it)
            if (Object* o = ScopeObject(*it);
                o != m.global && (m.FindInChain(o, name) || (o->display && DisplayPropertyIndex(name) >= 0)))
                return m.Get(o, name);
        return {};
    }
    if (key == "this") {
        if (a.thisByName)
            return a.self;
        // A function that keeps this in a register only: from version 6 the name reaches the
        // timeline, before that nothing.
        return m.Version() >= 6 ? Value(m.DisplayObject(Target())) : Value();
    }
    if (key == "_global" && m.Version() >= 6)   // no such name before version 6
        return m.global;
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it)
        if (Object* o = ScopeObject(*it); !IsGoneClip(o) && m.HasProperty(o, name))
            return m.Get(o, name);
    if (key == "_root" || key == "_parent" || key.rfind("_level", 0) == 0 || key.rfind("_flash", 0) == 0) {
        if (Object* t = m.DisplayObject(Target()))
            return m.Get(t, name);
        // A clip removed while its script runs still reaches its movie's root.
        if (key == "_root")
            if (Object* root = m.DisplayObject(m.Host().Level(0)))
                return root;
    }
    if (m.warnings)
        m.Warn("Reference to undeclared variable, '" + name + "'" +
               (NameDiffersOnlyInCase(name) ? "\n-- Probably a case mismatch." : ""));
    return {};
}

// A clip gone from the scope chain stands for the clip now at its path; with none there its
// variables are gone and names reach the first level's root instead.
Object* Interpreter::ScopeObject(const ScopeEntry& entry)
{
    if (Object* live = m.LiveClip(entry.object))
        return live;
    Object* root = m.DisplayObject(m.Host().Level(0));
    return root ? root : entry.object;
}

// Whether a scope object or its prototypes has a property of the name in other letter case.
bool Interpreter::NameDiffersOnlyInCase(const std::string& name) const
{
    for (const ScopeEntry& entry : a.scope) {
        int steps = 0;
        for (Object* o = entry.object; o != nullptr && steps < 256; o = o->proto, ++steps)
            for (const auto& [key, property] : o->properties)
                if (property.name.size() == name.size() && strcasecmp(property.name.c_str(), name.c_str()) == 0)
                    return true;
    }
    return false;
}

// "a/b:c" and "a.b:c": the target before the colon and the variable after it.
bool Interpreter::SplitPath(const std::string& path, Object*& target, std::string& variable)
{
    const size_t colon = path.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string targetPath = path.substr(0, colon);
    target = m.DisplayObject(m.ResolveTarget(Target(), targetPath));
    if (target == nullptr)
        target = ObjectAtSlashPath(targetPath);
    variable = path.substr(colon + 1);
    return true;
}

// A slash path through objects that are not clips ("/a/b/" with _root.a = {b: {}}), or null.
Object* Interpreter::ObjectAtSlashPath(const std::string& path)
{
    if (path.find_first_of(".:") != std::string::npos || path.find("//") != std::string::npos)
        return nullptr;   // two slashes in a row name nothing
    DisplayHost* from = Target();
    if (from == nullptr)
        return nullptr;
    Value at = m.DisplayObject(path.rfind('/', 0) == 0 ? from->RootHost() : from);
    size_t i = 0;
    while (i < path.size() && at.IsObject()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string name = path.substr(i, j - i);
        if (!name.empty())
            at = m.Get(at.AsObject(), name == ".." ? "_parent" : name);
        i = j + 1;
    }
    return at.AsObject();
}

// A name with a path: "path:variable" and "path.variable" (the last ":" or "." parts them)
// are a variable of what the path leads to, "a/b" a clip; each tried from the scope objects
// in turn.
Value Interpreter::GetVariable(const std::string& name)
{
    const size_t separator = name.find_last_of(":.");
    const bool slashOnly = separator == std::string::npos && name.find('/') != std::string::npos;
    if (separator == std::string::npos && !slashOnly)
        return LookUp(name);
    if (slashOnly && m.Version() < 5)
        return Value();   // version 4 has no clips as values
    const std::string path = slashOnly ? name : name.substr(0, separator);
    const std::string variable = slashOnly ? "" : name.substr(separator + 1);
    // A variable of no path, or of a path that ends in ":", is none.
    if (path.empty() || path.back() == ':')
        return Value();
    DisplayHost* rootOf = Target() ? Target() : TimelineTarget();
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it) {
        const std::optional<Value> reached = m.FollowPath(ScopeObject(*it), rootOf, path);
        Object* o = reached ? reached->AsObject() : nullptr;
        if (o == nullptr)
            continue;
        if (slashOnly)
            return o;
        // Version 4 reads variables alone there, no display properties.
        if (m.Version() < 5 ? m.FindInChain(o, variable) != nullptr : m.HasProperty(o, variable))
            return m.Get(o, variable);
    }
    return Value();
}

void Interpreter::SetVariable(const std::string& name, const Value& value)
{
    Object* target = nullptr;
    std::string variable;
    if (SplitPath(name, target, variable)) {
        if (target)
            m.Set(target, variable, value);
        return;
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        const Value base = GetVariable(name.substr(0, dot));
        m.SetMember(base, name.substr(dot + 1), value);
        return;
    }
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it) {
        Object* o = ScopeObject(*it);
        if (it->isTarget || m.FindOwn(o, name) || (o->display && m.HasProperty(o, name))) {
            m.Set(o, name, value);
            return;
        }
    }
    m.Set(Locals(), name, value);
}

// Timeline control.

void Interpreter::StepFrame(int delta)
{
    if (DisplayHost* t = TimelineTarget())
        t->GotoFrame(t->CurrentFrameIndex() + delta, false, true);
}

void Interpreter::Goto(DisplayHost* target, const Value& frame, bool play, int bias)
{
    if (target != nullptr)
        GotoFrameOrLabel(m, *target, frame, play, bias);
}

void GotoFrameOrLabel(Machine& m, DisplayHost& target, const Value& frame, bool play, int bias)
{
    if (frame.IsString()) {
        // "clip:frame" goes to the frame of another clip.
        const std::string& text = frame.String();
        const size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            if (DisplayHost* other = m.ResolveTarget(&target, text.substr(0, colon)))
                GotoFrameOrLabel(m, *other, Value(text.substr(colon + 1)), play, bias);
            return;
        }
    }
    const auto gotoNumber = [&](double n) {
        // Frame numbers wrap as 32-bit integers, as the Flash Player keeps them.
        const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(ToInt32(n)) + uint32_t(bias) - 1u);
        if (index >= 0)
            target.GotoFrame(index, play, true);
    };
    if (frame.IsNumber() && std::isfinite(frame.Number()) && std::trunc(frame.Number()) == frame.Number()) {
        gotoNumber(frame.Number());
        return;
    }
    const std::string text = m.ToString(frame);
    const double n = TextToNumber(text, m.Version());
    if (!frame.IsNumber() && !text.empty() && std::isfinite(n) && std::trunc(n) == n) {
        gotoNumber(n);
        return;
    }
    const int labelled = target.FindLabel(text);
    if (labelled >= 0 && labelled + int64_t{bias} <= INT32_MAX)
        target.GotoFrame(labelled + bias, play, true);
}

void Interpreter::End(const Record&, Step& s)
{
    s.exit = true;
    s.outcome = {Flow::End, 0, {}};
}

void Interpreter::NextFrame(const Record&, Step&) { StepFrame(1); }
void Interpreter::PrevFrame(const Record&, Step&) { StepFrame(-1); }

void Interpreter::Play(const Record&, Step&)
{
    if (DisplayHost* t = TimelineTarget())
        t->Play(true);
}

void Interpreter::Stop(const Record&, Step&)
{
    if (DisplayHost* t = TimelineTarget())
        t->Play(false);
}

void Interpreter::ToggleQuality(const Record&, Step&) {}
void Interpreter::StopSounds(const Record&, Step&) {}

void Interpreter::GotoFrame(const Record& r, Step&)
{
    RecordReader in(r);
    const int frame = in.U16();
    if (DisplayHost* t = TimelineTarget())
        t->GotoFrame(frame, false, false);
}

void Interpreter::GoToLabel(const Record& r, Step&)
{
    RecordReader in(r);
    if (DisplayHost* t = TimelineTarget())
        t->GotoLabel(in.String(), false, false);
}

void Interpreter::GotoFrame2(const Record& r, Step&)
{
    RecordReader in(r);
    const uint8_t flags = in.U8();
    const int bias = (flags & kGotoSceneBias) ? in.U16() : 0;
    Goto(TimelineTarget(), Pop(), (flags & kGotoPlay) != 0, bias);
}

// A movie is read whole before it plays: every frame a movie can have (indices up to 16000)
// is loaded, one past them never is; the actions that wait for one are skipped.
constexpr int32_t kLastLoadableFrame = 16000;

static size_t PastRecords(const std::vector<uint8_t>& bytes, size_t pos, int count)
{
    for (int i = 0; i < count; ++i) {
        Record r;
        if (!ReadRecord(bytes, pos, r))
            return bytes.size();
        pos = r.next;
    }
    return pos;
}

void Interpreter::WaitForFrame(const Record& r, Step& s)
{
    RecordReader in(r);
    const uint16_t frame = in.U16();
    const uint8_t skip = in.U8();
    if (frame > kLastLoadableFrame)
        s.next = PastRecords(*a.bytes, r.next, skip);
}

// The frame is a whole number (1-based, wrapping at 32 bits); anything else is a label,
// whose frame (if any) is loaded.
void Interpreter::WaitForFrame2(const Record& r, Step& s)
{
    RecordReader in(r);
    const uint8_t skip = in.U8();
    const Value v = Pop();
    if (!v.IsNumber() || !std::isfinite(v.Number()) || v.Number() != std::trunc(v.Number())) {
        if (v.IsObject())
            m.ToString(v);   // the label an object stands for: every frame is loaded
        return;
    }
    const auto index = static_cast<int32_t>(static_cast<uint32_t>(ToInt32(v.Number())) - 1u);
    if (index > kLastLoadableFrame)
        s.next = PastRecords(*a.bytes, r.next, skip);
}

// Variables follow the target until the target is set back; an unknown target leaves
// variables and timeline actions to the root.
void Interpreter::Retarget(DisplayHost* target)
{
    a.target = target ? m.DisplayObject(target) : nullptr;
    Object* timeline = a.target ? a.target : m.DisplayObject(TimelineTarget());
    if (timeline == nullptr)
        timeline = a.baseTarget;
    for (ScopeEntry& entry : a.scope)
        if (entry.isTarget)
            entry.object = timeline;
}

void Interpreter::SetTarget(const Record& r, Step&)
{
    RecordReader in(r);
    const std::string path = in.String();
    Retarget(path.empty() ? BaseTarget() : m.ResolveTarget(BaseTarget(), path, true));
}

// tellTarget(value): a clip by its path, any other object by its text (toString), undefined
// as "" before version 7; "" is the timeline the code runs on.
void Interpreter::SetTarget2(const Record&, Step&)
{
    const Value v = m.LiveValue(Pop());
    const Object* o = v.AsObject();
    const std::string path = o && o->display ? o->display->TargetPath() : m.ToString(v);
    Retarget(path.empty() ? BaseTarget() : m.ResolveTarget(BaseTarget(), path, true));
}

// The timeline the frame actions control: the target, or the root when the target named no
// clip.
DisplayHost* Interpreter::TimelineTarget() const
{
    if (a.target != nullptr)
        return Target();
    DisplayHost* base = BaseTarget();
    return base ? base->RootHost() : nullptr;
}

void Interpreter::Call(const Record&, Step&)
{
    const Value frame = Pop();
    // Under a target that is not there, the frame is the script's own timeline's.
    DisplayHost* target = Target() ? Target() : BaseTarget();
    std::string text = frame.IsString() ? frame.String() : m.ToString(frame);
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        target = m.ResolveTarget(target, text.substr(0, colon));
        text = text.substr(colon + 1);
    }
    if (target == nullptr)
        return;
    const double n = TextToNumber(text, m.Version());
    const int index = !std::isnan(n) ? static_cast<int32_t>(static_cast<uint32_t>(ToInt32(n)) - 1u) : target->FindLabel(text);
    if (index < 0)
        return;
    for (const auto& block : target->FrameActions(index)) {
        Activation call;
        call.bytes = block;
        call.scope = {{m.global, false}, {m.DisplayObject(target), true}};
        call.target = call.baseTarget = m.DisplayObject(target);
        call.self = call.target;
        call.registers.resize(4);
        call.constants = a.constants;
        m.WithSharedStack(call.stack, [&] { Interpreter(m, call).Run(0, block->size()); });
    }
}

// Arithmetic of version 4. The Flash Player converts the operands of some operators first
// to last and of the others last to first, which scripts see through valueOf.

std::pair<double, double> Interpreter::PopNumbers(bool firstToLast)
{
    const Value b = Pop();
    const Value a = Pop();
    if (firstToLast) {
        const double x = m.ToNumber(a);
        return {x, m.ToNumber(b)};
    }
    const double y = m.ToNumber(b);
    return {m.ToNumber(a), y};
}

std::pair<std::string, std::string> Interpreter::PopTexts()
{
    const Value b = Pop();
    const Value a = Pop();
    std::string y = m.ToString(b);
    return {m.ToString(a), std::move(y)};
}

void Interpreter::Add(const Record&, Step&)
{
    const auto [x, y] = PopNumbers(true);
    Push(x + y);
}

void Interpreter::Subtract(const Record&, Step&)
{
    const auto [x, y] = PopNumbers(false);
    Push(x - y);
}

void Interpreter::Multiply(const Record&, Step&)
{
    const auto [x, y] = PopNumbers(true);
    Push(x * y);
}

void Interpreter::Divide(const Record&, Step&)
{
    const auto [x, y] = PopNumbers(false);
    if (y == 0 && m.Version() < 5 && a.locals == nullptr)
        Push("#ERROR#");   // outside functions, which only later versions have
    else
        Push(x / y);
}

void Interpreter::Equals(const Record&, Step&)
{
    const auto [x, y] = PopNumbers(false);
    Push(Boolean(x == y));
}

void Interpreter::Less(const Record&, Step&)
{
    const auto [x, y] = PopNumbers(true);
    Push(Boolean(x < y));
}

void Interpreter::And(const Record&, Step&)
{
    const bool b = m.ToBoolean(Pop());
    const bool x = m.ToBoolean(Pop());
    Push(Boolean(x && b));
}

void Interpreter::Or(const Record&, Step&)
{
    const bool b = m.ToBoolean(Pop());
    const bool x = m.ToBoolean(Pop());
    Push(Boolean(x || b));
}

void Interpreter::Not(const Record&, Step&) { Push(Boolean(!m.ToBoolean(Pop()))); }

void Interpreter::StringEquals(const Record&, Step&)
{
    const auto [x, y] = PopTexts();
    Push(Boolean(x == y));
}

void Interpreter::StringLess(const Record&, Step&)
{
    const auto [x, y] = PopTexts();
    Push(Boolean(x < y));
}

void Interpreter::StringGreater(const Record&, Step&)
{
    const auto [x, y] = PopTexts();
    Push(Boolean(x > y));
}

void Interpreter::StringLength(const Record&, Step&)
{
    Push(static_cast<double>(CharacterCount(m.ToString(Pop()), m.Version())));
}

void Interpreter::MBStringLength(const Record& r, Step& s) { StringLength(r, s); }

void Interpreter::StringAdd(const Record&, Step&)
{
    const auto [x, y] = PopTexts();
    Push(m.CheckedText(x + y));
}

void Interpreter::StringExtract(const Record&, Step&)
{
    const double count = m.ToNumber(Pop());
    const double index = m.ToNumber(Pop());
    const std::string text = m.ToString(Pop());
    Push(Substring(text, static_cast<long long>(std::isnan(index) ? 0 : index) - 1,
                   std::isnan(count) || count < 0 ? -1 : static_cast<long long>(std::min(count, 1e15)), m.Version()));
}

void Interpreter::MBStringExtract(const Record& r, Step& s) { StringExtract(r, s); }

void Interpreter::CharToAscii(const Record&, Step&)
{
    const std::string text = m.ToString(Pop());
    Push(text.empty() ? 0.0 : static_cast<double>(FirstCharacterCode(text, m.Version())));
}

void Interpreter::MBCharToAscii(const Record& r, Step& s) { CharToAscii(r, s); }

void Interpreter::AsciiToChar(const Record&, Step&)
{
    Push(CharacterFromCode(static_cast<uint32_t>(ToInt32(m.ToNumber(Pop()))), m.Version()));
}

void Interpreter::MBAsciiToChar(const Record& r, Step& s) { AsciiToChar(r, s); }

void Interpreter::ToInteger(const Record&, Step&)
{
    Push(static_cast<double>(m.ToInt(Pop())));
}

void Interpreter::Pop(const Record&, Step&) { Pop(); }

void Interpreter::GetVariable(const Record&, Step&)
{
    std::string name = m.ToString(Pop());
    Push(GetVariable(name));
    m_lastVariable = std::move(name);
    m_lastVariableDepth = a.stack.size();
}

void Interpreter::SetVariable(const Record&, Step&)
{
    const Value value = Pop();
    SetVariable(m.ToString(Pop()), value);
}

DisplayHost* Interpreter::NamedClip(const Value& target)
{
    if (target.IsString() && target.String().empty())
        return Target();
    DisplayHost* from = Target();
    if (from == nullptr) {
        DisplayHost* base = BaseTarget();
        from = base ? base->RootHost() : m.Host().Level(0);
    }
    return m.TargetOf(from, target);
}

void Interpreter::GetProperty(const Record&, Step&)
{
    const double index = std::trunc(m.ToNumber(Pop()));
    const Value target = Pop();
    DisplayHost* clip = NamedClip(target);
    if (clip == nullptr || !(index >= 0 && index < static_cast<double>(DisplayProperty::Count))) {
        Push(Value());
        return;
    }
    Push(clip->GetDisplayProperty(m, static_cast<DisplayProperty>(static_cast<int>(index))));
}

void Interpreter::SetProperty(const Record&, Step&)
{
    const Value value = Pop();
    const double index = std::trunc(m.ToNumber(Pop()));
    const Value target = Pop();
    DisplayHost* clip = NamedClip(target);
    if (!(index >= 0 && index < static_cast<double>(DisplayProperty::Count)))
        return;
    const auto property = static_cast<DisplayProperty>(static_cast<int>(index));
    if (clip) {
        clip->SetDisplayProperty(m, property, value);
        return;
    }
    // With no clip there the value is still converted as the property takes it.
    if (property == DisplayProperty::Name)
        m.ToString(value);
    else if (property != DisplayProperty::Target && property != DisplayProperty::Url &&
             property != DisplayProperty::DropTarget)
        DisplayPropertyNumber(m, value);
}

void Interpreter::CloneSprite(const Record&, Step&)
{
    const double depth = m.ToNumber(Pop());
    const std::string name = m.ToString(Pop());
    DisplayHost* source = m.TargetOf(Target(), Pop());
    // The compilers add the 16384 reserved depths to the depth the script gives.
    constexpr int kReservedDepths = 16384;
    if (source && std::isfinite(depth))
        source->Duplicate(m, name, ClampToInt(depth) - kReservedDepths);
}

void Interpreter::RemoveSprite(const Record&, Step&)
{
    if (DisplayHost* clip = m.TargetOf(Target(), Pop()))
        clip->Remove();
}

void Interpreter::Trace(const Record&, Step&)
{
    const Value v = Pop();
    try {
        m.Host().Trace(v.IsUndefined() ? "undefined" : m.ToString(v));
    } catch (const ScriptThrow&) {
        // An object whose conversion throws is traced by its type before the throw goes on.
        m.Host().Trace("[type Object]");
        throw;
    }
}

// The drag actions call the clip's startDrag and stopDrag methods, which the player gives.
void Interpreter::StartDrag(const Record&, Step&)
{
    // The target first, then the flags and bounds as they come off the stack; a flag is set
    // when its number is 1.
    DisplayHost* clip = NamedClip(Pop());
    std::vector<Value> args{Value(m.ToNumber(Pop()) == 1)};   // lock centre
    if (m.ToNumber(Pop()) == 1) {
        args.resize(5);
        for (size_t i = 4; i >= 1; --i)
            args[i] = m.ToNumber(Pop());   // bottom, right, top, left
    }
    if (Object* o = m.DisplayObject(clip))
        m.CallHandler(m.Get(o, "startDrag"), o, std::move(args));
}

void Interpreter::EndDrag(const Record&, Step&)
{
    if (Object* o = m.DisplayObject(Target()))
        m.CallHandler(m.Get(o, "stopDrag"), o, {});
}

void Interpreter::Throw(const Record&, Step&) { throw ScriptThrow{Pop()}; }

void Interpreter::CastOp(const Record&, Step&)
{
    const Value object = Pop();
    const Value constructor = Pop();
    Push(m.InstanceOf(object, constructor.AsObject()) ? object : Value(Null{}));
}

void Interpreter::ImplementsOp(const Record&, Step&)
{
    Object* constructor = Pop().AsObject();
    std::vector<Value> interfaces = PopArguments();
    Object* proto = constructor ? m.Get(constructor, "prototype").AsObject() : nullptr;
    if (proto == nullptr)
        return;
    for (const Value& i : interfaces)
        if (Object* o = i.AsObject())
            proto->interfaces.push_back(o);
}

void Interpreter::RandomNumber(const Record&, Step&)
{
    const int32_t max = ToInt32(m.ToNumber(Pop()));
    Push(max > 0 ? static_cast<double>(m.Random() % static_cast<uint32_t>(max)) : 0.0);
}

void Interpreter::GetTime(const Record&, Step&) { Push(std::floor(m.Host().Timer())); }

void Interpreter::Delete(const Record&, Step&)
{
    const std::string name = m.ToString(Pop());
    Object* o = m.ToObject(Pop());
    Push(Boolean(o != nullptr && m.Delete(o, name)));
}

void Interpreter::Delete2(const Record&, Step&)
{
    const std::string name = m.ToString(Pop());
    // "o.a" and "o:a": a member of what the path before names.
    const size_t separator = name.find_last_of(".:");
    if (separator != std::string::npos && separator > 0 && separator + 1 < name.size()) {
        const Value base = GetVariable(name.substr(0, separator));
        // The Flash Player says so in its log, and deletes nothing.
        if (base.IsPrimitive() && !base.IsNullish())
            m.Host().Trace("Parameters of primitive types are no longer coerced into the required type - Object.");
        Object* o = base.AsObject();
        Push(Boolean(o != nullptr && m.Delete(o, name.substr(separator + 1))));
        return;
    }
    for (auto it = a.scope.rbegin(); it != a.scope.rend(); ++it) {
        if (m.FindOwn(it->object, name)) {
            Push(Boolean(m.Delete(it->object, name)));
            return;
        }
    }
    Push(Boolean(false));
}

void Interpreter::DefineLocal(const Record&, Step&)
{
    const Value value = Pop();
    const std::string name = m.ToString(Pop());
    // Outside functions it is an assignment (to a path, or to an object of a with that has
    // the name); inside, a local has any name.
    if (a.locals == nullptr)
        SetVariable(name, value);
    else
        m.Set(Locals(), name, value);
}

void Interpreter::DefineLocal2(const Record&, Step&)
{
    const std::string name = m.ToString(Pop());
    Object* locals = Locals();
    std::string variable = name;
    if (a.locals == nullptr && name.find_first_of(":/.") != std::string::npos) {
        // A path outside functions: the object it names, when there is one.
        const size_t separator = name.find_last_of(":.");
        Object* target = nullptr;
        if (separator != std::string::npos && name[separator] == '.')
            target = GetVariable(name.substr(0, separator)).AsObject();
        else if (separator == std::string::npos || !SplitPath(name, target, variable))
            target = nullptr;
        if (target == nullptr)
            return;
        locals = target;
        variable = name.substr(separator + 1);
    }
    if (!m.FindOwn(locals, variable))
        m.Set(locals, variable, Value());
}

// super(...): the constructor of the class above, called on this.
Value Interpreter::CallSuperConstructor(Object* super, std::vector<Value>& args)
{
    Object* constructor = m.Get(super->superHome, "__constructor__").AsObject();
    Object* home = constructor ? m.Get(constructor, "prototype").AsObject() : nullptr;
    return m.Call(constructor, super->superThis, args, home);
}

void Interpreter::CallFunction(const Record&, Step&)
{
    const std::string name = m.ToString(Pop());
    std::vector<Value> args = PopArguments();
    const Value f = GetVariable(name);
    // A function kept in a local variable is called on the function's activation.
    Value self = a.locals && m.FindOwn(a.locals, name) ? Value(a.locals) : Value(m.DisplayObject(Target()));
    Object* fo = f.AsObject();
    Push(fo && fo->superThis ? CallSuperConstructor(fo, args) : m.Call(f, self, args));
}

void Interpreter::CallMethod(const Record&, Step&)
{
    const Value nameValue = Pop();
    const Value base = Pop();
    std::vector<Value> args = PopArguments();
    const std::string name = nameValue.IsUndefined() ? "" : m.ToString(nameValue);
    if (name.empty()) {
        Object* fo = base.AsObject();
        Push(fo && fo->superThis ? CallSuperConstructor(fo, args) : m.Call(base, Value(), args));
        return;
    }
    Push(m.CallMethod(base, name, args));
}

void Interpreter::NewObject(const Record&, Step&)
{
    const std::string name = m.ToString(Pop());
    std::vector<Value> args = PopArguments();
    Push(m.Construct(GetVariable(name), args));
}

void Interpreter::NewMethod(const Record&, Step&)
{
    const Value nameValue = Pop();
    const Value base = Pop();
    std::vector<Value> args = PopArguments();
    const std::string name = nameValue.IsUndefined() ? "" : m.ToString(nameValue);
    Push(m.Construct(name.empty() ? base : m.GetMember(base, name), args));
}

void Interpreter::Return(const Record&, Step& s)
{
    s.exit = true;
    s.outcome = {Flow::Return, 0, Pop()};
}

void Interpreter::Modulo(const Record&, Step&)
{
    const double b = m.ToNumber(Pop());
    Push(std::fmod(m.ToNumber(Pop()), b));
}

void Interpreter::InitArray(const Record&, Step&) { Push(m.NewArray(PopArguments())); }

void Interpreter::InitObject(const Record&, Step&)
{
    const double n = m.ToNumber(Pop());
    const size_t count = n > 0 ? static_cast<size_t>(std::min<double>(n, static_cast<double>(a.stack.size() / 2))) : 0;
    std::vector<std::pair<std::string, Value>> pairs;
    for (size_t i = 0; i < count; ++i) {
        Value value = Pop();
        pairs.emplace_back(m.ToString(Pop()), std::move(value));
    }
    Object* o = m.NewObject();
    // Made in the order the pairs come off the stack, the last written first (a for-in
    // loop then visits them in source order).
    for (const auto& [name, value] : pairs)
        m.Set(o, name, value);
    Push(o);
}

void Interpreter::TypeOf(const Record&, Step&) { Push(m.TypeOf(Pop())); }

void Interpreter::TargetPath(const Record&, Step&)
{
    Object* o = m.LiveClip(Pop().AsObject());
    Push(o && o->display ? Value(o->display->TargetPath()) : Value());
}

// A for-in loop's names, above the undefined that ends them.
void Interpreter::PushNames(const Value& v)
{
    Push(Value());
    if (Object* o = v.AsObject())
        for (const std::string& name : m.EnumerableNames(o))
            Push(name);
}

void Interpreter::Enumerate(const Record&, Step&) { PushNames(GetVariable(m.ToString(Pop()))); }
void Interpreter::Enumerate2(const Record&, Step&) { PushNames(Pop()); }

void Interpreter::Add2(const Record&, Step&)
{
    const Value b = Pop();
    Push(m.Add(Pop(), b));
}

void Interpreter::Less2(const Record&, Step&)
{
    const Value b = Pop();
    Push(m.LessThan(Pop(), b));
}

void Interpreter::Greater(const Record&, Step&)
{
    const Value b = Pop();
    Push(m.LessThan(b, Pop()));
}

void Interpreter::Equals2(const Record&, Step&)
{
    const Value b = Pop();
    Push(m.LooseEquals(Pop(), b));
}

void Interpreter::StrictEquals(const Record&, Step&)
{
    const Value b = Pop();
    Push(m.StrictEquals(Pop(), b));
}

void Interpreter::ToNumber(const Record&, Step&) { Push(m.ToNumber(Pop())); }
void Interpreter::ToString(const Record&, Step&) { Push(m.ToString(Pop())); }

void Interpreter::PushDuplicate(const Record&, Step&)
{
    Push(a.stack.empty() ? Value() : a.stack.back());
}

void Interpreter::StackSwap(const Record&, Step&)
{
    const Value b = Pop();
    const Value x = Pop();
    Push(b);
    Push(x);
}

void Interpreter::GetMember(const Record&, Step&)
{
    const std::string name = m.ToString(Pop());
    const bool fromVariable = a.stack.size() == m_lastVariableDepth;
    const Value base = Pop();
    if (base.IsNullish() && fromVariable)
        m.Warn("'" + m_lastVariable + "' has no property '" + name + "'");
    Push(m.GetMember(base, name));
}

void Interpreter::SetMember(const Record&, Step&)
{
    const Value value = Pop();
    const std::string name = m.ToString(Pop());
    m.SetMember(Pop(), name, value);
}

void Interpreter::Increment(const Record&, Step&) { Push(m.ToNumber(Pop()) + 1); }
void Interpreter::Decrement(const Record&, Step&) { Push(m.ToNumber(Pop()) - 1); }

void Interpreter::InstanceOf(const Record&, Step&)
{
    Object* constructor = Pop().AsObject();
    Push(m.InstanceOf(Pop(), constructor));
}

void Interpreter::BitAnd(const Record&, Step&)
{
    const int32_t b = m.ToInt(Pop());
    Push(static_cast<double>(m.ToInt(Pop()) & b));
}

void Interpreter::BitOr(const Record&, Step&)
{
    const int32_t b = m.ToInt(Pop());
    Push(static_cast<double>(m.ToInt(Pop()) | b));
}

void Interpreter::BitXor(const Record&, Step&)
{
    const int32_t b = m.ToInt(Pop());
    Push(static_cast<double>(m.ToInt(Pop()) ^ b));
}

void Interpreter::BitLShift(const Record&, Step&)
{
    const int32_t b = m.ToInt(Pop()) & 31;
    Push(static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(m.ToInt(Pop())) << b)));
}

void Interpreter::BitRShift(const Record&, Step&)
{
    const int32_t b = m.ToInt(Pop()) & 31;
    Push(static_cast<double>(m.ToInt(Pop()) >> b));
}

void Interpreter::BitURShift(const Record&, Step&)
{
    const int32_t b = m.ToInt(Pop()) & 31;
    Push(static_cast<double>(static_cast<uint32_t>(m.ToInt(Pop())) >> b));
}

void Interpreter::Extends(const Record&, Step&)
{
    Object* superclass = Pop().AsObject();
    Object* subclass = Pop().AsObject();
    if (superclass == nullptr || subclass == nullptr)
        return;
    Object* proto = m.NewObject(m.Get(superclass, "prototype").AsObject());
    m.SetHidden(proto, "__constructor__", superclass);
    m.SetPrototypeOf(subclass, proto);
}

// Records with data.

// The method bits of GetURL2 and the name of the method they give ("" for none).
std::string UrlMethodName(uint8_t flags)
{
    switch (flags & kUrlMethodMask) {
    case 1: return "GET";
    case 2: return "POST";
    default: return "";
    }
}

void Interpreter::GetURL(const Record& r, Step&)
{
    RecordReader in(r);
    const std::string url = in.String();
    const std::string target = in.String();
    if (target.rfind("_level", 0) == 0)
        RequestClipLoad(m, Target(), url, Value(target), LoadRequest::Kind::Movie, nullptr);
    else
        m.Host().GetUrl(url, target);
}

void Interpreter::GetURL2(const Record& r, Step&)
{
    RecordReader in(r);
    const uint8_t flags = in.U8();
    const std::string target = m.ToString(Pop());
    const std::string url = m.ToString(Pop());
    const bool intoLevel = target.rfind("_level", 0) == 0;
    if (flags & (kUrlLoadTarget | kUrlLoadVariables) || intoLevel) {
        RequestClipLoad(m, Target(), url, Value(target),
                        flags & kUrlLoadVariables ? LoadRequest::Kind::Variables : LoadRequest::Kind::Movie, nullptr);
        return;
    }
    const std::string method = UrlMethodName(flags);
    m.Host().GetUrl(url, target, method, method.empty() ? MachineHost::Variables{} : TimelineVariables(m, Target()));
}

void Interpreter::StoreRegister(const Record& r, Step&)
{
    RecordReader in(r);
    const uint8_t index = in.U8();
    if (index < a.registers.size())
        a.registers[index] = a.stack.empty() ? Value() : a.stack.back();
}

void Interpreter::ConstantPool(const Record& r, Step&)
{
    RecordReader in(r);
    const uint16_t count = in.U16();
    auto constants = std::make_shared<std::vector<std::string>>();
    for (uint16_t i = 0; i < count && !in.AtEnd(); ++i)
        constants->push_back(in.String());
    a.constants = std::move(constants);
}

// One pushed value of a type other than a constant; false for a type not known.
static bool ReadPushValue(RecordReader& in, uint8_t type, const std::vector<Value>& registers, Value& out)
{
    switch (type) {
    case kPushString: out = in.String(); return true;
    case kPushFloat: {
        const uint32_t bits = in.U32();
        float f;
        std::memcpy(&f, &bits, 4);
        out = static_cast<double>(f);
        return true;
    }
    case kPushNull: out = Null{}; return true;
    case kPushUndefined: out = Value(); return true;
    case kPushRegister: {
        const uint8_t index = in.U8();
        out = index < registers.size() ? registers[index] : Value();
        return true;
    }
    case kPushBoolean: out = in.U8() != 0; return true;
    case kPushDouble: {
        // The high word comes first, each word low byte first.
        const uint64_t high = in.U32();
        const uint64_t bits = (high << 32) | in.U32();
        double d;
        std::memcpy(&d, &bits, 8);
        out = d;
        return true;
    }
    case kPushInteger: out = static_cast<double>(static_cast<int32_t>(in.U32())); return true;
    default: return false;
    }
}

// A constant pushed before any pool was defined: the Flash Player then reads the bytes of the
// actions after the push as a value of the type the index stands for (a text's bytes past
// ASCII as single characters).
static Value ConstantWithoutPool(const std::vector<uint8_t>& bytes, uint16_t index, size_t next)
{
    Record rest;
    rest.data = bytes.data() + std::min(next, bytes.size());
    rest.length = bytes.size() - std::min(next, bytes.size());
    RecordReader in(rest);
    Value v;
    if (index > kPushInteger || !ReadPushValue(in, static_cast<uint8_t>(index), {}, v) || in.failed)
        return Value();
    if (!v.IsString())
        return v;
    std::string text;
    for (const unsigned char c : v.String())
        text += c < 0x80 ? std::string(1, static_cast<char>(c)) : CharacterFromCode(c, 6);
    return text;
}

void Interpreter::Push(const Record& r, Step&)
{
    RecordReader in(r);
    while (!in.AtEnd() && !in.failed) {
        const uint8_t type = in.U8();
        Value v;
        if (type == kPushConstant8 || type == kPushConstant16) {
            const uint16_t index = type == kPushConstant8 ? in.U8() : in.U16();
            if (a.constants == nullptr)
                v = ConstantWithoutPool(*a.bytes, index, r.next);
            else if (index < a.constants->size())
                v = (*a.constants)[index];
        } else if (!ReadPushValue(in, type, a.registers, v)) {
            // A value of no known type ends the whole script, whatever tries it is in.
            throw ScriptAbort{"Warning: Failed to parse corrupt data.", !m.warnings, true};
        }
        Push(std::move(v));
    }
}

void Interpreter::Jump(const Record& r, Step& s)
{
    RecordReader in(r);
    const int16_t offset = static_cast<int16_t>(in.U16());
    s.next = static_cast<size_t>(static_cast<long long>(r.next) + offset);
}

void Interpreter::If(const Record& r, Step& s)
{
    RecordReader in(r);
    const int16_t offset = static_cast<int16_t>(in.U16());
    if (m.ToBoolean(Pop()))
        s.next = static_cast<size_t>(static_cast<long long>(r.next) + offset);
}

// Functions, with and try.

void Interpreter::DefineFunctionFrom(std::shared_ptr<ScriptCode> code, Step& s, size_t bodySize)
{
    code->bytes = a.bytes;
    code->start = s.next;
    code->end = std::min(s.next + bodySize, a.bytes->size());
    code->version = m.Version();
    code->constants = a.constants;
    s.next = code->end;
    const std::string name = code->name;
    Object* f = m.NewScriptFunction(std::move(code), a.scope, Target());
    if (name.empty())
        Push(f);
    else if (a.locals == nullptr && name.find_first_of(":/.") != std::string::npos)
        SetVariable(name, f);   // a path outside functions names where the function goes
    else
        m.Set(Locals(), name, f);
}

void Interpreter::DefineFunction(const Record& r, Step& s)
{
    RecordReader in(r);
    auto code = std::make_shared<ScriptCode>();
    code->name = in.String();
    const uint16_t count = in.U16();
    for (uint16_t i = 0; i < count && !in.AtEnd(); ++i)
        code->params.push_back(in.String());
    code->paramRegisters.assign(code->params.size(), 0);
    DefineFunctionFrom(std::move(code), s, in.U16());
}

void Interpreter::DefineFunction2(const Record& r, Step& s)
{
    RecordReader in(r);
    auto code = std::make_shared<ScriptCode>();
    code->isFunction2 = true;
    code->name = in.String();
    const uint16_t count = in.U16();
    code->registerCount = in.U8();
    code->flags = in.U16();
    for (uint16_t i = 0; i < count && !in.AtEnd(); ++i) {
        code->paramRegisters.push_back(in.U8());
        code->params.push_back(in.String());
    }
    DefineFunctionFrom(std::move(code), s, in.U16());
}

// Runs a nested body (of with or try) and carries its outcome to this run.
void Interpreter::RunBody(size_t start, size_t end, Step& s)
{
    const Outcome out = Run(start, end);
    if (out.flow == Flow::JumpOut)
        s.next = out.target;
    else if (out.flow != Flow::Normal) {
        s.exit = true;
        s.outcome = out;
    }
}

void Interpreter::With(const Record& r, Step& s)
{
    RecordReader in(r);
    const size_t size = in.U16();
    const size_t start = s.next;
    const size_t end = std::min(start + size, a.bytes->size());
    s.next = end;
    Object* o = m.ToObject(Pop());
    if (o == nullptr)
        return;
    a.scope.push_back({o, false});
    const size_t depth = a.scope.size();
    struct ScopePop {
        Activation& a;
        size_t depth;
        ~ScopePop() { a.scope.resize(depth - 1); }
    } pop{a, depth};
    RunBody(start, end, s);
}

void Interpreter::Try(const Record& r, Step& s)
{
    RecordReader in(r);
    const uint8_t flags = in.U8();
    const size_t trySize = in.U16();
    const size_t catchSize = in.U16();
    const size_t finallySize = in.U16();
    std::string catchName;
    uint8_t catchRegister = 0;
    if (flags & kTryCatchInRegister)
        catchRegister = in.U8();
    else
        catchName = in.String();
    const size_t size = a.bytes->size();
    const size_t tryStart = s.next;
    const size_t catchStart = std::min(tryStart + trySize, size);
    const size_t finallyStart = std::min(catchStart + ((flags & kTryHasCatch) ? catchSize : 0), size);
    const size_t declaredAfter = finallyStart + ((flags & kTryHasFinally) ? finallySize : 0);
    const size_t after = std::min(declaredAfter, size);
    // The try body runs on its own so that a throw inside it can be caught, and so does a
    // catch body entered by a throw. Everything else runs as plain code: a body that ends
    // falls into the code after it, and finally code runs as far as jumps lead into it, or
    // when a return or a throw leaves a guarded body.
    const TryRegion region{finallyStart, after, (flags & kTryHasFinally) != 0, declaredAfter > size};
    const size_t stackDepth = a.stack.size();
    std::optional<Value> thrown;
    Outcome body;
    try {
        body = Run(tryStart, catchStart);
    } catch (ScriptThrow& t) {
        thrown = std::move(t.value);
    }
    if (!thrown) {
        Finish(body, catchStart, region, s);   // a throw from its finally code is not this try's
        return;
    }
    if (!(flags & kTryHasCatch)) {
        if (FinallyEndsTheThrow(region, s))
            return;
        ScriptThrow passOn{*thrown};
        passOn.rethrown = true;
        throw passOn;
    }
    a.stack.resize(std::min(a.stack.size(), stackDepth));
    if (flags & kTryCatchInRegister) {
        if (catchRegister < a.registers.size())
            a.registers[catchRegister] = *thrown;
    } else {
        SetVariable(catchName, *thrown);
    }
    try {
        body = Run(catchStart, finallyStart);
    } catch (ScriptThrow&) {
        if (FinallyEndsTheThrow(region, s))
            return;
        throw;
    }
    Finish(body, finallyStart, region, s);
}

// Runs the finally code of a body a throw leaves; a return or an end in it ends the throw.
bool Interpreter::FinallyEndsTheThrow(const TryRegion& region, Step& s)
{
    if (!region.hasFinally)
        return false;
    const Outcome out = Run(region.finallyStart, region.after);
    if (out.flow == Flow::JumpOut) {
        s.next = out.target;
        return false;
    }
    // Finally code that runs off the end of the actions ends them, as an End would.
    if (out.flow != Flow::Normal || region.finallyRunsPastEnd) {
        s.exit = true;
        s.outcome = out.flow == Flow::Normal ? Outcome{Flow::End, 0, {}} : out;
    }
    return s.exit;
}

// Where a guarded body leads: on past its end, to a jump's target, or out of the function
// through the finally code.
void Interpreter::Finish(const Outcome& out, size_t fallThrough, const TryRegion& region, Step& s)
{
    s.next = fallThrough;
    switch (out.flow) {
    case Flow::Normal: break;
    case Flow::JumpOut: s.next = out.target; break;
    case Flow::Return: {
        s.exit = true;
        s.outcome = out;
        if (region.hasFinally) {
            // A throw that reaches finally code run for a return from a call or from an inner
            // try does not reach the catch blocks around: the return goes on, its value lost
            // when the throw came from a call.
            try {
                const Outcome f = Run(region.finallyStart, region.after);
                if (f.flow == Flow::Return || f.flow == Flow::End)
                    s.outcome = f;
            } catch (const ScriptThrow& t) {
                if (!t.fromCall && !t.rethrown)
                    throw;
                if (t.fromCall)
                    s.outcome.value = Value();
            }
        }
        break;
    }
    case Flow::End:
        s.exit = true;
        s.outcome = out;
        break;
    }
}

}  // namespace rwplayer::avm1
