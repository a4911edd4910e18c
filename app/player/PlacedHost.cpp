#include "PlacedHost.h"

#include <algorithm>
#include <cmath>

#include "ClipInstance.h"
#include "ScriptRunner.h"
#include "StageView.h"
#include "avm1/Machine.h"

namespace rwplayer {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Positions scripts may give, in pixels.
constexpr double kMaxPixels = 5e5;

// Positions are whole twips, cut towards zero.
float Twips(double pixels) { return static_cast<float>(std::trunc(pixels * kTwipsPerPixel)); }

}  // namespace

avm1::Object* PlacedHost::ScriptObject(avm1::Machine& machine)
{
    if (m_object == nullptr) {
        m_object = MakeScriptObject(machine);
        m_object->display = this;
    }
    return m_object;
}

PlacedHost::~PlacedHost()
{
    if (m_object)
        m_object->display = nullptr;
}

DisplayObject* PlacedHost::Placement()
{
    DisplayObject* object = m_parent.ObjectAt(m_depth);
    return object && (object->textField.get() == this || object->button.get() == this || object->video.get() == this)
               ? object
               : nullptr;
}

void PlacedHost::Duplicate(avm1::Machine&, const std::string& name, int depth)
{
    m_parent.DuplicatePlaced(m_depth, name, depth);
}

avm1::DisplayHost* PlacedHost::ParentHost() { return &m_parent; }
avm1::DisplayHost* PlacedHost::RootHost() { return m_parent.RootHost(); }

void PlacedHost::Remove()
{
    // The focus leaves it first; the listeners told may have removed it themselves.
    if (ScriptRunner* scripts = m_parent.Budget().scripts) {
        avm1::Object* self = ScriptObject(scripts->Machine());
        scripts->DropFocusWithin(*this);
        if (self->display != this)
            return;
    }
    m_parent.RemoveChild(m_depth);   // destroys this
}

std::string PlacedHost::TargetPath()
{
    DisplayObject* placement = Placement();
    return m_parent.TargetPath() + "." + (placement ? placement->name : std::string());
}

std::string PlacedHost::SlashPath()
{
    DisplayObject* placement = Placement();
    const std::string above = m_parent.SlashPath();
    return (above == "/" ? "" : above) + "/" + (placement ? placement->name : std::string());
}

avm1::Value PlacedHost::GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    if (avm1::Value common; ReadPlacementProperty(placement, property, common))
        return common;
    const MatrixParts parts = PartsOf(placement ? placement->matrix : SWFMatrix());
    switch (property) {
    case P::Width: return Extent(true) * parts.xScale;
    case P::Height: return Extent(false) * parts.yScale;
    case P::Target: return SlashPath();
    case P::Name: return placement ? placement->name : std::string();
    case P::HighQuality: return 1.0;
    case P::Quality: return std::string("HIGH");
    case P::SoundBufTime: return 5.0;
    case P::FocusRect: return avm1::FocusRectValue(m_focusRect, false);
    case P::XMouse:
    case P::YMouse: return 0.0;
    default: (void)machine; return avm1::Value();
    }
}

void PlacedHost::SetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property, const avm1::Value& value)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    if (placement == nullptr)
        return;
    if (property == P::Name) {
        placement->name = machine.ToString(value);
        return;
    }
    if (property == P::FocusRect) {
        m_focusRect = avm1::FocusRectSetting(machine, value, false, m_focusRect);
        return;
    }
    if (property == P::Visible) {
        placement->visible = machine.ToBoolean(value);
        if (!placement->visible && m_parent.Budget().scripts)
            m_parent.Budget().scripts->DropFocusWithin(*this);   // last: its listeners may remove this
        return;
    }
    const double n = machine.ToNumber(value);
    if (!std::isfinite(n))
        return;
    const double pixels = std::clamp(n, -kMaxPixels, kMaxPixels);
    SWFMatrix& matrix = placement->matrix;
    MatrixParts parts = PartsOf(matrix);
    switch (property) {
    case P::X: matrix.translateX = Twips(pixels); break;
    case P::Y: matrix.translateY = Twips(pixels); break;
    case P::XScale: parts.xScale = pixels / 100; Compose(matrix, parts); break;
    case P::YScale: parts.yScale = pixels / 100; Compose(matrix, parts); break;
    case P::Rotation: parts.rotation = pixels * kPi / 180; Compose(matrix, parts); break;
    case P::Alpha: placement->colorTransform.alphaMult = static_cast<float>(pixels / 100); break;
    // A field's or button's width and height are its box, not its scale.
    case P::Width:
    case P::Height:
        if (pixels >= 0)
            SetExtent(property == P::Width, pixels);
        break;
    default: break;
    }
}

}  // namespace rwplayer
