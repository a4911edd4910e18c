/*
 * Answers script reads and writes of display properties for an object placed in a clip's display
 * list. Nearly every call first looks the placement up again through the parent, because the
 * object may have left its depth; writes without a placement are dropped. Positions, scale and
 * rotation live in the placement's matrix, while width and height come from the derived class
 * through Extent and SetExtent. The script object points back to this host through its display
 * field, which the destructor clears, and Remove depends on that to notice its own destruction.
 */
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

// Leaves the translation out, so moving an object does not discard its kept scale and rotation.
// The comparison is exact: any other change to the matrix makes the kept parts stale.
bool SameMatrix(const SWFMatrix& a, const SWFMatrix& b)
{
    return a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.rotateSkew0 == b.rotateSkew0 &&
           a.rotateSkew1 == b.rotateSkew1;
}

}  // namespace

// Made once and then reused, so scripts see the same object each time. The back pointer set here
// is what leads from the script object to this host.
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
    // The script object can outlive this host, so its pointer back must not be left dangling.
    if (m_object)
        m_object->display = nullptr;
}

DisplayObject* PlacedHost::Placement()
{
    DisplayObject* object = m_parent.ObjectAt(m_depth);
    // Another object may have taken the depth since, so the one found counts only if it holds this
    // very host as its field or button.
    return object && (object->textField.get() == this || object->button.get() == this) ? object : nullptr;
}

avm1::DisplayHost* PlacedHost::ParentHost() { return &m_parent; }
avm1::DisplayHost* PlacedHost::RootHost() { return m_parent.RootHost(); }

void PlacedHost::Remove()
{
    // The focus leaves it first; the listeners told may have removed it themselves.
    if (ScriptRunner* scripts = m_parent.Budget().scripts) {
        // Taken before the listeners run, since they may destroy this host. Afterwards only the
        // local pointer is read until the check passes: a cleared display means the destructor has
        // run and no member may be touched.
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
    // The root's path is already a slash, so it is dropped to give "/b" rather than "//b"; below
    // "/a" the result is "/a/b".
    return (above == "/" ? "" : above) + "/" + (placement ? placement->name : std::string());
}

avm1::Value PlacedHost::GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    if ((property == P::X || property == P::Y) && placement) {
        double x = 0, y = 0;
        Corner(x, y);
        const SWFMatrix& m = placement->matrix;
        // The position is where the matrix puts the box's corner, not the bare translation. With a
        // corner x of -40 twips, scaleX 2, no skew and translateX 200, it is 120 twips, or 6
        // pixels.
        return std::round(property == P::X ? m.scaleX * x + m.rotateSkew1 * y + m.translateX
                                            : m.rotateSkew0 * x + m.scaleY * y + m.translateY) /
               kTwipsPerPixel;
    }
    // Tried before ReadPlacementProperty so that values a script set win for as long as the matrix
    // they made is unchanged. Scales are kept as factors and the angle in radians, hence the
    // conversions.
    if ((property == P::XScale || property == P::YScale || property == P::Rotation) && placement && m_keptParts &&
        SameMatrix(m_keptParts->matrix, placement->matrix))
        return property == P::XScale   ? m_keptParts->xScale * 100
               : property == P::YScale ? m_keptParts->yScale * 100
                                       : m_keptParts->rotation * 180 / kPi;
    if (avm1::Value common; ReadPlacementProperty(placement, property, common))
        return common;
    switch (property) {
    // The width and height of the transformed box, in whole twips.
    case P::Width:
    case P::Height: {
        const SWFMatrix m = placement ? placement->matrix : SWFMatrix();
        const double w = Extent(true) * kTwipsPerPixel, h = Extent(false) * kTwipsPerPixel;
        // Size of the upright box around the transformed one; absolute values keep mirrored
        // objects positive. A box of 100 by 20 pixels turned by 90 degrees has scaleX 0 and a skew
        // of size 1, so its width is 400 twips, or 20 pixels.
        const double twips = property == P::Width ? std::fabs(m.scaleX) * w + std::fabs(m.rotateSkew1) * h
                                                  : std::fabs(m.rotateSkew0) * w + std::fabs(m.scaleY) * h;
        return std::round(twips) / kTwipsPerPixel;
    }
    case P::Target: return SlashPath();
    case P::Name: return placement ? placement->name : std::string();
    // Fixed answers: SetDisplayProperty stores nothing for the quality, sound buffer or mouse
    // properties.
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
    // The properties left all take numbers. NaN and infinities are ignored, so they never reach
    // the matrix.
    const double n = machine.ToNumber(value);
    if (!std::isfinite(n))
        return;
    // The limit applies to percentages and degrees as well. For positions it means at most
    // 10,000,000 twips, which a float still holds exactly.
    const double pixels = std::clamp(n, -kMaxPixels, kMaxPixels);
    SWFMatrix& matrix = placement->matrix;
    MatrixParts parts = PartsOf(matrix);
    // Starting from the kept parts stops rounding from building up over repeated writes, and keeps
    // an angle that a matrix scaled to 0 on both axes no longer holds.
    if (m_keptParts && SameMatrix(m_keptParts->matrix, matrix))
        parts = {m_keptParts->xScale, m_keptParts->yScale, m_keptParts->rotation, m_keptParts->skew};
    double cornerX = 0, cornerY = 0;
    Corner(cornerX, cornerY);
    switch (property) {
    case P::X:
        // The reverse of the read in GetDisplayProperty: for 6 pixels with a corner x of -40 and
        // scaleX 2, translateX becomes 120 + 80 = 200.
        matrix.translateX = Twips(pixels) - static_cast<float>(matrix.scaleX * cornerX + matrix.rotateSkew1 * cornerY);
        break;
    case P::Y:
        matrix.translateY = Twips(pixels) - static_cast<float>(matrix.rotateSkew0 * cornerX + matrix.scaleY * cornerY);
        break;
    // Only the part named changes, and the matrix is rebuilt from all of them: 50 gives a factor
    // of 0.5.
    case P::XScale: parts.xScale = pixels / 100; Compose(matrix, parts); break;
    case P::YScale: parts.yScale = pixels / 100; Compose(matrix, parts); break;
    case P::Rotation: parts.rotation = pixels * kPi / 180; Compose(matrix, parts); break;
    // Kept in 256ths, as the Flash Player keeps a colour transform's multipliers.
    case P::Alpha: placement->colorTransform.alphaMult = static_cast<float>(std::trunc(pixels * 2.56) / 256); break;
    // A field's or button's width and height are its box, not its scale.
    case P::Width:
    case P::Height:
        // Negative sizes are ignored; 0 is passed on.
        if (pixels >= 0)
            SetExtent(property == P::Width, pixels);
        break;
    default: break;
    }
    // Follows the switch because the matrix stored must be the newly composed one, or later
    // comparisons would fail. All four parts are kept, so setting _yscale next still finds the
    // exact _xscale and _rotation.
    if (property == P::XScale || property == P::YScale || property == P::Rotation)
        m_keptParts = KeptParts{matrix, parts.xScale, parts.yScale, parts.rotation, parts.skew};
}

}  // namespace rwplayer
