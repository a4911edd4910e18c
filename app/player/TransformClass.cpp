// flash.geom.Transform and MovieClip.transform: a clip's placement matrix and colour
// transform read as flash.geom Matrix and ColorTransform objects and written from any object
// with their fields.
#include <algorithm>
#include <cmath>
#include <memory>

#include "ClipInstance.h"
#include "ScriptRunner.h"
#include "avm1/GeometryClasses.h"
#include "avm1/Machine.h"

namespace rwplayer {

namespace {

using avm1::Args;
using avm1::Machine;
using avm1::Object;
using avm1::Value;

// This tag is what marks an object's nativeData as a TransformTarget, so the two must be set
// together.
constexpr const char* kTransformClass = "Transform";

// The clip object a Transform object was made for.
struct TransformTarget {
    // A plain pointer that owns nothing; the constructor lists the same object in extraRefs.
    Object* clip = nullptr;
};

// Null when there is no object, when it displays something other than a clip, or when the clip has
// no placement. Callers ask again on each access and keep no placement between calls.
DisplayObject* PlacementOf(Object* clipObject)
{
    auto* clip = clipObject ? dynamic_cast<ClipInstance*>(clipObject->display) : nullptr;
    return clip ? clip->Placement() : nullptr;
}

// The tag test must precede the cast and the dereference, neither of which checks anything. For a
// Transform the result can still be null, because the constructor accepts objects that are no
// clips.
DisplayObject* TransformedPlacement(const Value& self)
{
    Object* o = self.AsObject();
    if (o == nullptr || o->className != kTransformClass)
        return nullptr;
    return PlacementOf(std::static_pointer_cast<TransformTarget>(o->nativeData)->clip);
}

// An object of a flash.geom class made with the arguments given.
Value NewGeometry(Machine& m, const char* name, Args args)
{
    // The class is looked up by name on each call, so the object is made by whatever flash.geom
    // holds under that name at the time.
    Object* flash = avm1::FlashPackage(m);
    return m.Construct(m.GetMember(m.GetMember(flash, "geom"), name), args);
}

// The matrix fields in pixels, by the placement matrix's members (translations in twips).
struct MatrixField {
    const char* name;
    float SWFMatrix::*member;
    // Placement units per script unit: reads divide by it and writes multiply. A translateX of 200
    // twips reads as tx 10, and writing tx 10 stores 200.
    double unit;
};
// The order counts: MatrixOf passes the values by position to the Matrix constructor, as a, b, c,
// d, tx, ty. SetMatrix goes by name instead.
constexpr MatrixField kMatrixFields[] = {
    {"a", &SWFMatrix::scaleX, 1},       {"b", &SWFMatrix::rotateSkew0, 1},  {"c", &SWFMatrix::rotateSkew1, 1},
    {"d", &SWFMatrix::scaleY, 1},       {"tx", &SWFMatrix::translateX, 20}, {"ty", &SWFMatrix::translateY, 20}};

struct ColorField {
    const char* name;
    float SWFColorTransform::*member;
};
// Also in constructor order, the four multipliers before the four offsets, because
// ColorTransformOf passes them by position.
constexpr ColorField kColorFields[] = {
    {"redMultiplier", &SWFColorTransform::redMult},     {"greenMultiplier", &SWFColorTransform::greenMult},
    {"blueMultiplier", &SWFColorTransform::blueMult},   {"alphaMultiplier", &SWFColorTransform::alphaMult},
    {"redOffset", &SWFColorTransform::redAdd},          {"greenOffset", &SWFColorTransform::greenAdd},
    {"blueOffset", &SWFColorTransform::blueAdd},        {"alphaOffset", &SWFColorTransform::alphaAdd}};

Value MatrixOf(Machine& m, const DisplayObject& placement)
{
    Args args;
    for (const MatrixField& f : kMatrixFields)
        args.push_back(static_cast<double>(placement.matrix.*f.member) / f.unit);
    return NewGeometry(m, "Matrix", std::move(args));
}

Value ColorTransformOf(Machine& m, const DisplayObject& placement)
{
    Args args;
    for (const ColorField& f : kColorFields)
        args.push_back(static_cast<double>(placement.colorTransform.*f.member));
    return NewGeometry(m, "ColorTransform", std::move(args));
}

// Fields a script gives that are not finite numbers leave the placement as it is; the others
// are kept within what the renderer takes.
constexpr double kMaxMatrixValue = 1e7;
// One bound serves multipliers and offsets alike. It is far wider than a colour channel, so values
// such as 300 or -300 are stored unchanged.
constexpr double kMaxColorValue = 65536;

void SetMatrix(Machine& m, DisplayObject& placement, Object* from)
{
    // Each field is judged alone, so a bad one does not stop the rest. The clamp works in script
    // units, before scaling: a tx of 3e7 becomes 1e7 and is stored as 2e8 twips. Infinity is
    // skipped, not clamped.
    for (const MatrixField& f : kMatrixFields)
        if (const double n = m.ToNumber(m.Get(from, f.name)); std::isfinite(n))
            placement.matrix.*f.member = static_cast<float>(std::clamp(n, -kMaxMatrixValue, kMaxMatrixValue) * f.unit);
}

void SetColorTransform(Machine& m, DisplayObject& placement, Object* from)
{
    // No unit is applied, as these fields have the same scale in scripts and in the placement.
    for (const ColorField& f : kColorFields)
        if (const double n = m.ToNumber(m.Get(from, f.name)); std::isfinite(n))
            placement.colorTransform.*f.member = static_cast<float>(std::clamp(n, -kMaxColorValue, kMaxColorValue));
}

using PlacementGetter = Value (*)(Machine&, const DisplayObject&);
using PlacementSetter = void (*)(Machine&, DisplayObject&, Object*);

// The getter and setter find the placement from self at call time, so one pair on the prototype
// serves every Transform.
void Accessor(Machine& m, Object* proto, const char* name, PlacementGetter get, PlacementSetter set)
{
    avm1::Property& p = m.DefineOwn(proto, name, Value());
    p.flags |= avm1::kDontEnum;
    // Each read builds a new object from the current values. Changing its fields does not move the
    // clip until the object is assigned back.
    p.getter = m.NewFunction([get](Machine& m, Value self, Args&) -> Value {
        const DisplayObject* placement = TransformedPlacement(self);
        return placement ? get(m, *placement) : Value();
    });
    p.setter = m.NewFunction([set](Machine& m, Value self, Args& args) -> Value {
        DisplayObject* placement = TransformedPlacement(self);
        // A value that is no object is ignored, and so is a write through a Transform whose target
        // has no placement.
        if (Object* from = avm1::Arg(args, 0).AsObject(); placement && from)
            set(m, *placement, from);
        return Value();
    });
}

// MovieClip.transform: a new Transform of the clip from version 8 on. Before, and on what is
// no clip, it reads undefined and a write keeps the value as a plain property.
void InstallClipTransform(Machine& m, Object* transformClass)
{
    if (m.movieClipPrototype == nullptr)
        return;
    avm1::Property& p = m.DefineOwn(m.movieClipPrototype, "transform", Value());
    p.flags |= avm1::kDontEnum;
    // The constructor is captured, so a script that replaces flash.geom.Transform does not change
    // what this property makes. The version is tested on each read, not at installation.
    p.getter = m.NewFunction([transformClass](Machine& m, Value self, Args&) -> Value {
        if (m.Version() < 8 || PlacementOf(self.AsObject()) == nullptr)
            return Value();
        Args args{self};
        return m.Construct(transformClass, args);
    });
    p.setter = m.NewFunction([](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        DisplayObject* placement = m.Version() >= 8 ? PlacementOf(o) : nullptr;
        Object* from = avm1::Arg(args, 0).AsObject();
        if (placement == nullptr) {
            if (o) {
                // Defined on the object itself, the property is found ahead of the prototype's
                // accessor; with no getter or setter it reads back the stored value.
                avm1::Property& plain = m.DefineOwn(o, "transform", avm1::Arg(args, 0));
                plain.getter = plain.setter = nullptr;
            }
        } else if (from) {
            // The source need not be a Transform: any object with these properties will do, and a
            // part that is missing leaves its half of the placement alone. Assigning one clip's
            // transform to another copies the values and does not link the clips.
            if (Object* matrix = m.Get(from, "matrix").AsObject())
                SetMatrix(m, *placement, matrix);
            if (Object* colors = m.Get(from, "colorTransform").AsObject())
                SetColorTransform(m, *placement, colors);
        }
        return Value();
    });
}

}  // namespace

void InstallTransformClass(Machine& m)
{
    Object* flash = avm1::FlashPackage(m);
    Object* geom = flash ? m.GetMember(flash, "geom").AsObject() : nullptr;
    // The geom package must exist before this runs; without it MovieClip.transform is not
    // installed either.
    if (geom == nullptr)
        return;
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction(
        [](Machine&, Value self, Args& args) -> Value {
            Object* o = self.AsObject();
            Object* clip = avm1::Arg(args, 0).AsObject();
            // An object is bound once: calling the constructor on it again does not change its
            // clip. Without an object argument it stays untagged, and its accessors read
            // undefined.
            if (o && clip && o->className != kTransformClass) {
                o->className = kTransformClass;
                o->nativeData = std::make_shared<TransformTarget>(TransformTarget{clip});
                o->extraRefs = {clip};
            }
            return Value();
        },
        proto);
    m.SetHidden(geom, "Transform", constructor);
    Accessor(m, proto, "matrix", MatrixOf, SetMatrix);
    Accessor(m, proto, "colorTransform", ColorTransformOf, SetColorTransform);
    InstallClipTransform(m, constructor);
}

}  // namespace rwplayer
