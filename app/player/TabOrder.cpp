/*
 * Collects the objects the Tab key can stop at, gives each a sort key and picks the neighbour of
 * the focused one. TabWalk goes down the display lists from the root, asking scripts' tabEnabled,
 * tabIndex and tabChildren on the way, and records a stop with its stage position. TabOrder then
 * settles whether indexes or positions make the keys and sorts by them. NextTabStop relies on that
 * sorting, so it must be given a list TabOrder made.
 */
#include "TabOrder.h"

#include <algorithm>
#include <cmath>

#include "DisplayBounds.h"
#include "avm1/Machine.h"
#include "swf/codecs/EditTextCodec.h"

namespace rwplayer {

namespace {

// A tabEnabled setting: true or false when given, nullopt when left undefined.
std::optional<bool> TabEnabled(avm1::Machine& m, avm1::Object* o)
{
    // A setting scripts left undefined must stay apart from false, because each kind of object has
    // its own default for it.
    const avm1::Value v = m.Get(o, "tabEnabled");
    if (v.IsUndefined())
        return std::nullopt;
    return m.ToBoolean(v);
}

std::optional<TwipsRect> CharacterBounds(const DisplayObject& object, const MovieDefinition& movie)
{
    if (object.textField) {
        const SWFRect& b = object.textField->Fields().bounds;
        return TwipsRect{double(b.xMin), double(b.yMin), double(b.xMax), double(b.yMax)};
    }
    if (object.clip)
        return DisplayBounds(*object.clip, movie);
    const CharacterDef* def = movie.Find(object.characterId);
    if (def == nullptr)
        return std::nullopt;
    return TwipsRect{double(def->bounds.xMin), double(def->bounds.yMin), double(def->bounds.xMax),
                     double(def->bounds.yMax)};
}

class TabWalk {
public:
    TabWalk(avm1::Machine& m, const std::function<bool(ClipInstance&)>& answersPointer)
        : m_machine(m), m_answersPointer(answersPointer)
    {
    }

    void Walk(ClipInstance& clip)
    {
        for (const auto& [depth, object] : clip.DisplayList()) {
            if (!object.visible)
                continue;
            if (object.clip) {
                avm1::Object* o = object.clip->ScriptObject(m_machine);
                // A clip is tabbed to when scripts say so, or else when it acts as a button
                // or has a tab index.
                const std::optional<bool> enabled = TabEnabled(m_machine, o);
                const bool indexed = !m_machine.Get(o, "tabIndex").IsUndefined();
                // An explicit tabEnabled wins both ways. The default is worked out even then, as
                // value_or takes a finished argument, so answersPointer is called for each clip
                // without a tabIndex.
                if (enabled.value_or(indexed || m_answersPointer(*object.clip)))
                    Add(o, clip, object);
                // The children are walked even when the clip itself is no stop; an invisible clip
                // was skipped above together with all it holds.
                WalkChildren(*object.clip);
            } else if (object.button) {
                avm1::Object* o = object.button->ScriptObject(m_machine);
                if (TabEnabled(m_machine, o).value_or(true))
                    Add(o, clip, object);
            } else if (object.textField) {
                avm1::Object* o = object.textField->ScriptObject(m_machine);
                const bool input = !(object.textField->Fields().flags & kEditReadOnly);
                // For text fields tabEnabled can only take a stop away: set to true on a read-only
                // field it still adds nothing.
                if (TabEnabled(m_machine, o).value_or(input) && input)
                    Add(o, clip, object);
            }
        }
    }

    // A clip's children, unless its tabChildren is set and false.
    void WalkChildren(ClipInstance& clip)
    {
        const avm1::Value children = m_machine.Get(clip.ScriptObject(m_machine), "tabChildren");
        if (children.IsUndefined() || m_machine.ToBoolean(children))
            Walk(clip);
    }

    std::vector<TabStop>& Stops() { return m_stops; }

private:
    void Add(avm1::Object* o, ClipInstance& parent, const DisplayObject& object)
    {
        TabStop stop;
        stop.object = o;
        stop.found = m_stops.size();
        // Where it shows, or where it stands when it shows nothing.
        const SWFMatrix stage = parent.StageMatrix();
        if (const std::optional<TwipsRect> bounds = CharacterBounds(object, parent.Movie())) {
            const TwipsRect r = TransformRect(TransformRect(*bounds, object.matrix), stage);
            stop.x = r.left;
            stop.y = r.top;
        } else {
            const StagePoint origin = TransformPoint(stage, object.matrix.translateX, object.matrix.translateY);
            stop.x = origin.x;
            stop.y = origin.y;
        }
        // An index counts as a 32-bit integer; -1 stands for none.
        const avm1::Value index = m_machine.Get(o, "tabIndex");
        // With no index, stop.index stays NaN, which is how TabOrder tells the two kinds of stop
        // apart.
        if (!index.IsUndefined() && m_machine.ToInt(index) != -1)
            stop.index = m_machine.ToInt(index);
        m_stops.push_back(stop);
    }

    avm1::Machine& m_machine;
    const std::function<bool(ClipInstance&)>& m_answersPointer;
    std::vector<TabStop> m_stops;
};

}  // namespace

std::vector<TabStop> TabOrder(ClipInstance& root, avm1::Machine& machine,
                              const std::function<bool(ClipInstance&)>& answersPointer)
{
    TabWalk walk(machine, answersPointer);
    // Starting with the children keeps the root itself from being a stop, while its tabChildren
    // still counts.
    walk.WalkChildren(root);
    std::vector<TabStop>& stops = walk.Stops();
    const bool custom = std::any_of(stops.begin(), stops.end(), [](const TabStop& s) { return !std::isnan(s.index); });
    // One index anywhere drops every stop without one. It also keeps NaN out of the keys, where it
    // would compare false with everything and break the sort.
    if (custom) {
        // Stops of one index keep the order they were found in, each visited in turn.
        std::erase_if(stops, [](const TabStop& s) { return std::isnan(s.index); });
        // Indexes 2, 1, 2 found in that order get the keys (2,0), (1,1), (2,2), so the second stop
        // comes first, then the first, then the third.
        for (TabStop& s : stops)
            s.key = {s.index, static_cast<double>(s.found)};
    } else {
        // Row by row from the top, in whole twips.
        for (TabStop& s : stops)
            s.key = {std::round(s.y), std::round(s.x)};
    }
    // Stops at the same position have equal keys; the stable sort leaves them in display order, so
    // the first found leads its group.
    std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.key < b.key; });
    return stops;
}

avm1::Object* NextTabStop(const std::vector<TabStop>& order, avm1::Object* current, bool backwards)
{
    if (order.empty())
        return nullptr;
    const auto at = std::find_if(order.begin(), order.end(), [current](const TabStop& s) { return s.object == current; });
    // Of the stops that share a place, the first found stands for them all.
    const auto firstWithKey = [&order](const std::pair<double, double>& key) {
        return std::find_if(order.begin(), order.end(), [&key](const TabStop& s) { return s.key == key; })->object;
    };
    if (!backwards) {
        // A current object that is not in the list, or one with the greatest key, leads to the
        // first stop.
        const auto next = at == order.end()
                              ? order.end()
                              : std::find_if(at, order.end(), [&at](const TabStop& s) { return at->key < s.key; });
        return next == order.end() ? order.front().object : next->object;
    }
    // Ends on the last stop with a smaller key, and firstWithKey then goes to the head of its
    // group. With A and B sharing a key below C's, going back from C finds B and answers A. With
    // nothing smaller, or no current stop, it wraps to the group with the greatest key.
    auto before = order.end();
    if (at != order.end())
        for (auto it = order.begin(); it != order.end() && it->key < at->key; ++it)
            before = it;
    return firstWithKey(before == order.end() ? order.back().key : before->key);
}

}  // namespace rwplayer
