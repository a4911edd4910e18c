#include "GeometryClasses.h"

#include <string>
#include <vector>

namespace rwplayer::avm1 {

namespace {

// A class of a package: its constructor sets the fields given, in order, from its arguments
// (each field's default when there are none), and toString writes "(x=1, y=2)" from the
// labels.
struct GeometryField {
    const char* name;
    const char* label;
    double byDefault = 0;
};

Object* InstallGeometryClass(Machine& m, Object* package, const std::string& name, std::vector<GeometryField> fields)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction(
        [fields](Machine& m, Value self, Args& args) -> Value {
            if (Object* o = self.AsObject()) {
                for (size_t i = 0; i < fields.size(); ++i)
                    m.Set(o, fields[i].name, args.empty() ? Value(fields[i].byDefault) : Arg(args, i));
            }
            return Value();
        },
        proto);
    m.Method(proto, "toString", [fields](Machine& m, Value self, Args&) -> Value {
        std::string text = "(";
        for (const GeometryField& field : fields)
            text += std::string(text.size() > 1 ? ", " : "") + field.label + "=" + m.ToString(m.GetMember(self, field.name));
        return text + ")";
    });
    m.SetHidden(package, name, constructor);
    return constructor;
}

void InstallMatrix(Machine& m, Object* geom)
{
    Object* matrix = InstallGeometryClass(m, geom, "Matrix",
                                          {{"a", "a", 1}, {"b", "b"}, {"c", "c"}, {"d", "d", 1}, {"tx", "tx"}, {"ty", "ty"}});
    m.Method(m.Get(matrix, "prototype").AsObject(), "translate", [](Machine& m, Value self, Args& args) -> Value {
        if (Object* o = self.AsObject()) {
            m.Set(o, "tx", m.ToNumber(m.Get(o, "tx")) + m.ToNumber(Arg(args, 0)));
            m.Set(o, "ty", m.ToNumber(m.Get(o, "ty")) + m.ToNumber(Arg(args, 1)));
        }
        return Value();
    });
}

// flash.text.TextRenderer: the settings of the text renderer, which the player draws with its
// own; it makes no objects.
void InstallTextRenderer(Machine& m, Object* flash)
{
    Object* text = m.NewObject();
    m.SetHidden(flash, "text", text);
    Object* renderer = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, m.NewObject());
    renderer->nativeConstruct = [](Machine&, Value, Args&) -> Value { return Value(); };
    m.Set(renderer, "maxLevel", 4.0);
    m.Set(renderer, "displayMode", "default");
    m.Method(renderer, "setAdvancedAntialiasingTable", [](Machine&, Value, Args&) -> Value { return Value(); });
    m.SetHidden(text, "TextRenderer", renderer);
}

}  // namespace

Object* FlashPackage(Machine& m)
{
    const auto it = m.global->properties.find(m.Key("flash"));
    return it == m.global->properties.end() ? nullptr : it->second.value.AsObject();
}

void InstallGeometryClasses(Machine& m)
{
    // The packages are there in every version, seen from 8 on (a script may show them to
    // its own version with ASSetPropFlags).
    Object* flash = m.NewObject();
    Property& p = m.DefineOwn(m.global, "flash", flash);
    p.flags |= kDontEnum;
    p.versions = FromVersionFlag(8);
    Object* geom = m.NewObject();
    m.SetHidden(flash, "geom", geom);
    InstallGeometryClass(m, geom, "Rectangle", {{"x", "x"}, {"y", "y"}, {"width", "w"}, {"height", "h"}});
    InstallGeometryClass(m, geom, "Point", {{"x", "x"}, {"y", "y"}});
    InstallMatrix(m, geom);
    InstallGeometryClass(m, geom, "ColorTransform",
                         {{"redMultiplier", "redMultiplier", 1}, {"greenMultiplier", "greenMultiplier", 1},
                          {"blueMultiplier", "blueMultiplier", 1}, {"alphaMultiplier", "alphaMultiplier", 1},
                          {"redOffset", "redOffset"}, {"greenOffset", "greenOffset"}, {"blueOffset", "blueOffset"},
                          {"alphaOffset", "alphaOffset"}});
    InstallTextRenderer(m, flash);
}

}  // namespace rwplayer::avm1
