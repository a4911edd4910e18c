// TextSnapshot: the characters of the static texts a clip shows, for scripts to read,
// search and select.
#include <algorithm>
#include <cmath>

#include "CharacterCache.h"
#include "ClipInstance.h"
#include "ScriptRunner.h"
#include "TextLayout.h"
#include "avm1/Machine.h"
#include "avm1/TextCodes.h"

namespace rwplayer {

using avm1::Args;
using avm1::Machine;
using avm1::Object;
using avm1::Value;

namespace {

// The characters taken when the snapshot was made; a text after the first starts a line.
struct SnapshotText {
    // Index i here and in startsLine means the same character, and the positions scripts pass to
    // the methods are these indexes.
    std::vector<uint32_t> codes;
    std::vector<bool> startsLine;
    std::vector<bool> selected;
};

// The class name is checked first because static_pointer_cast checks nothing at run time:
// nativeData of another class would be read as a SnapshotText. A value that is no snapshot gives
// null, which the method wrapper turns into undefined.
std::shared_ptr<SnapshotText> SnapshotOf(const Value& self)
{
    Object* o = self.AsObject();
    if (o == nullptr || o->className != "TextSnapshot")
        return nullptr;
    return std::static_pointer_cast<SnapshotText>(o->nativeData);
}

// The glyphs of the clip's static texts in depth order, as the codes of their fonts.
SnapshotText TakeSnapshot(ClipInstance& clip)
{
    SnapshotText text;
    CharacterCache cache(clip.Movie());
    for (const auto& [depth, placed] : clip.DisplayList()) {
        // Only the clip's own display list is walked, so texts inside nested clips are not taken.
        if (placed.clip || placed.textField || placed.button)
            continue;
        const TextLayout* layout = cache.Text(placed.characterId);
        if (layout == nullptr || !layout->lines.empty())
            continue;
        bool first = true;
        for (const TextRun& run : layout->runs)
            for (const PlacedGlyph& glyph : run.glyphs) {
                if (text.codes.size() >= kMaxTextGlyphs)
                    return text;
                // A glyph with no font, or with an index past the font's codes, is kept as code 0,
                // so it still takes up a position.
                const bool known = run.font && glyph.index < run.font->codes.size();
                text.codes.push_back(known ? run.font->codes[glyph.index] : 0);
                // Tested after the push, so the size is 1 for the very first character, which
                // starts no line. Texts "ab" and "cd" give false, false, true, false.
                text.startsLine.push_back(first && !text.codes.empty() && text.codes.size() > 1);
                first = false;
            }
    }
    text.selected.assign(text.codes.size(), false);
    return text;
}

// A stretch [begin, end) as the methods take it: begin within the text, end past it and
// at least one character on.
std::pair<size_t, size_t> Stretch(Machine& m, const SnapshotText& text, const Value& from, const Value& to)
{
    const double count = static_cast<double>(text.codes.size());
    const auto whole = [&](const Value& v) {
        const double n = m.ToNumber(v);
        return std::isnan(n) ? 0.0 : std::trunc(n);
    };
    // For an empty text the upper bound is held at 0, since std::clamp needs a high bound that is
    // not below the low one.
    const double begin = std::clamp(whole(from), 0.0, std::max(count - 1, 0.0));
    double end = std::min(whole(to), count);
    // With five characters, (1, 3) gives [1, 3), (3, 2) gives [3, 4) and (7, 9) gives [4, 5).
    if (end <= begin)
        end = begin + 1;
    // This last min matters only for an empty text, where end was raised to 1: the result is [0,
    // 0), so nothing is indexed.
    return {static_cast<size_t>(begin), static_cast<size_t>(std::min(end, count))};
}

std::string TextOf(Machine& m, const SnapshotText& text, size_t begin, size_t end, bool lineEnds,
                   const std::vector<bool>* only = nullptr)
{
    std::vector<uint32_t> codes;
    for (size_t i = begin; i < end; ++i) {
        if (only && !(*only)[i])
            continue;
        // The test against begin keeps a stretch that opens on a line start from gaining a newline
        // in front. With "ab" and "cd", [0, 4) gives "ab", a newline and "cd", but [2, 4) gives
        // just "cd".
        if (lineEnds && i > begin && text.startsLine[i])
            codes.push_back('\n');
        codes.push_back(text.codes[i]);
    }
    // The version is raised to at least 6 here and for findText's needle, so both conversions
    // follow the same rule.
    return avm1::FromCharacters(codes, 0, codes.size(), std::max(m.Version(), 6));
}

// Where needle stands in the text from start on (-1: nowhere).
double FindText(const SnapshotText& text, size_t start, const std::vector<uint32_t>& needle, bool caseSensitive)
{
    // Case is folded for ASCII alone: 'A' (65) compares as 'a' (97), while codes above 0x7F must
    // match exactly.
    const auto fold = [&](uint32_t c) { return caseSensitive || c > 0x7F ? c : static_cast<uint32_t>(std::tolower(static_cast<int>(c))); };
    // Without this an empty needle would match at the first position tried.
    if (needle.empty())
        return -1;
    // Written as a sum because sizes are unsigned: subtracting a longer needle from the text size
    // would wrap. With five characters and a needle of two, the last start tried is 3.
    for (size_t i = start; i + needle.size() <= text.codes.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && fold(text.codes[i + k]) == fold(needle[k]))
            ++k;
        if (k == needle.size())
            return static_cast<double>(i);
    }
    return -1;
}

using SnapshotMethod = Value (*)(Machine&, SnapshotText&, Args&);

// The lambdas capture nothing, so they convert to SnapshotMethod pointers. Each is handed a
// snapshot already looked up and checks its own argument count.
const std::pair<const char*, SnapshotMethod> kMethods[] = {
    {"getCount", [](Machine&, SnapshotText& t, Args&) -> Value { return static_cast<double>(t.codes.size()); }},
    {"setSelected",
     [](Machine& m, SnapshotText& t, Args& args) -> Value {
         if (args.size() < 3 || t.codes.empty())
             return Value();
         const auto [begin, end] = Stretch(m, t, args[0], args[1]);
         const bool on = m.ToBoolean(args[2]);
         for (size_t i = begin; i < end; ++i)
             t.selected[i] = on;
         return Value();
     }},
    {"getSelected",
     [](Machine& m, SnapshotText& t, Args& args) -> Value {
         if (args.size() < 2 || t.codes.empty())
             return Value();
         const auto [begin, end] = Stretch(m, t, args[0], args[1]);
         // True as soon as one character of the stretch is selected, not only when the whole
         // stretch is.
         return std::any_of(t.selected.begin() + static_cast<long>(begin), t.selected.begin() + static_cast<long>(end),
                            [](bool b) { return b; });
     }},
    {"getText",
     [](Machine& m, SnapshotText& t, Args& args) -> Value {
         if (args.size() < 2 || args.size() > 3 || t.codes.empty())
             return Value();
         const auto [begin, end] = Stretch(m, t, args[0], args[1]);
         return TextOf(m, t, begin, end, args.size() > 2 && m.ToBoolean(args[2]));
     }},
    {"getSelectedText",
     [](Machine& m, SnapshotText& t, Args& args) -> Value {
         // The whole range is passed and the flags do the filtering, so selected characters that
         // lie apart come back joined.
         return TextOf(m, t, 0, t.codes.size(), !args.empty() && m.ToBoolean(args[0]), &t.selected);
     }},
    {"hitTestTextNearPos", [](Machine&, SnapshotText&, Args&) -> Value { return -1.0; }},
    {"findText",
     [](Machine& m, SnapshotText& t, Args& args) -> Value {
         if (args.size() != 3)
             return Value();
         const double start = m.ToNumber(args[0]);
         if (start < 0)
             return -1.0;
         // The cap comes before the cast because converting a double too large for size_t is
         // undefined. NaN searches from 0, and 2.7 from 2.
         const size_t from = std::isnan(start) ? 0 : static_cast<size_t>(std::min(start, 1e9));
         return FindText(t, from, avm1::Characters(m.ToString(args[1]), std::max(m.Version(), 6)), m.ToBoolean(args[2]));
     }},
    {"setSelectColor", [](Machine&, SnapshotText&, Args&) -> Value { return Value(); }},
    {"getTextRunInfo", [](Machine& m, SnapshotText&, Args&) -> Value { return m.NewArray(); }},
};

}  // namespace

void InstallTextSnapshotClass(Machine& m)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction(
        [](Machine& m, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            // Called without new, self may be the global object, which must not be turned into a
            // snapshot.
            if (o == nullptr || o == m.global)
                return Value();
            o->className = "TextSnapshot";
            Object* target = Arg(args, 0).AsObject();
            auto* clip = target ? dynamic_cast<ClipInstance*>(target->display) : nullptr;
            // The characters are copied once, here, so later changes to the clip do not reach the
            // snapshot. An argument that is no clip gives an empty one.
            o->nativeData = std::make_shared<SnapshotText>(clip ? TakeSnapshot(*clip) : SnapshotText{});
            return Value();
        },
        proto);
    m.SetHidden(m.global, "TextSnapshot", constructor);
    // Listed by for-in, seen from version 6 on.
    for (const auto& [name, method] : kMethods) {
        // A plain copy for the lambda, as structured bindings cannot be captured before C++20.
        const SnapshotMethod call = method;
        avm1::Property& p = m.DefineOwn(proto, name, m.NewFunction([call](Machine& m, Value self, Args& args) -> Value {
            // Holding a shared_ptr keeps the characters alive through the call, even if nativeData
            // is replaced meanwhile.
            const std::shared_ptr<SnapshotText> text = SnapshotOf(self);
            return text ? call(m, *text, args) : Value();
        }));
        p.versions = avm1::FromVersionFlag(6);
    }
    // A clip's snapshot is made by whatever TextSnapshot names now.
    if (m.movieClipPrototype)
        m.Method(m.movieClipPrototype, "getTextSnapshot", [](Machine& m, Value self, Args&) -> Value {
            // The clip goes in as the constructor's first argument, where the native constructor
            // looks for its target.
            Args args{self};
            return m.Construct(m.Get(m.global, "TextSnapshot"), args);
        });
}

}  // namespace rwplayer
