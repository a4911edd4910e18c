#include "TextFieldInstance.h"

#include <algorithm>
#include <cmath>

#include "CharacterCache.h"
#include "ClipInstance.h"
#include "avm1/Machine.h"
#include "swf/codecs/EditTextCodec.h"

namespace rwplayer {

namespace {

constexpr double kTwipsPerPixel = 20.0;
constexpr double kPi = 3.14159265358979323846;
// Sizes scripts may give a field, in twips.
constexpr double kMaxFieldTwips = 1e7;

// Positions a field keeps are whole twips, cut towards zero.
float Twips(double pixels) { return static_cast<float>(std::trunc(pixels * kTwipsPerPixel)); }

}  // namespace

std::unique_ptr<TextFieldInstance> TextFieldInstance::ForCharacter(ClipInstance& parent, uint16_t depth,
                                                                   uint16_t characterId)
{
    const MovieDefinition& movie = parent.Movie();
    const CharacterDef* def = movie.Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::EditText || !def->body)
        return nullptr;
    return std::make_unique<TextFieldInstance>(
        parent, depth, ReadEditTextFields(def->body->data(), def->body->size(), movie.version));
}

std::unique_ptr<TextFieldInstance> TextFieldInstance::Created(ClipInstance& parent, uint16_t depth, const SWFRect& bounds)
{
    EditTextFields fields;
    fields.bounds = bounds;
    fields.flags = 0;   // selectable, one line, no border, no font of the movie
    return std::make_unique<TextFieldInstance>(parent, depth, std::move(fields));
}

TextFieldInstance::TextFieldInstance(ClipInstance& parent, uint16_t depth, EditTextFields fields)
    : m_parent(parent), m_depth(depth), m_fields(std::move(fields))
{
}

TextFieldInstance::~TextFieldInstance()
{
    if (m_object)
        m_object->display = nullptr;
}

avm1::Object* TextFieldInstance::VariableHome(avm1::Machine& machine, std::string& name)
{
    const std::string& path = m_fields.variable;
    const size_t split = path.find_last_of(".:");
    avm1::DisplayHost* home = &m_parent;
    name = path;
    if (split != std::string::npos) {
        home = machine.ResolveTarget(&m_parent, path.substr(0, split));
        name = path.substr(split + 1);
    }
    return home && !name.empty() ? machine.DisplayObject(home) : nullptr;
}

void TextFieldInstance::Bind(avm1::Machine& machine)
{
    if (m_fields.variable.empty())
        return;
    // The variable's getter may throw or run out of time: the field then keeps its text.
    try {
        BindVariable(machine);
    } catch (const avm1::ScriptThrow&) {
    } catch (const avm1::ScriptAbort&) {
    }
}

void TextFieldInstance::Refresh(avm1::Machine& machine)
{
    if (m_fields.variable.empty())
        return;
    try {
        ShowVariable(machine);
    } catch (const avm1::ScriptThrow&) {
    } catch (const avm1::ScriptAbort&) {
    }
}

void TextFieldInstance::BindVariable(avm1::Machine& machine)
{
    std::string name;
    avm1::Object* home = VariableHome(machine, name);
    if (home == nullptr)
        return;
    if (machine.Get(home, name).IsUndefined())
        machine.Set(home, name, PlainText());
    else
        ShowVariable(machine);
}

void TextFieldInstance::ShowVariable(avm1::Machine& machine)
{
    std::string name;
    avm1::Object* home = VariableHome(machine, name);
    if (home == nullptr)
        return;
    const avm1::Value value = machine.Get(home, name);
    if (value.IsUndefined())
        return;
    const std::string text = machine.ToString(value);
    if (text != m_fields.text) {
        m_fields.text = text;
        Changed();
    }
}

bool TextFieldInstance::IsHtml() const { return (m_fields.flags & kEditHtml) != 0; }

void TextFieldInstance::SetHtml(bool html)
{
    m_fields.flags = static_cast<uint16_t>(html ? m_fields.flags | kEditHtml : m_fields.flags & ~kEditHtml);
    Changed();
}

std::string TextFieldInstance::PlainText() const
{
    std::string text = IsHtml() ? PlainTextOfHtml(m_fields.text) : m_fields.text;
    // Line ends read back as carriage returns.
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

std::string TextFieldInstance::HtmlText() const { return m_fields.text; }

void TextFieldInstance::SetText(avm1::Machine& machine, const std::string& text, bool html)
{
    if (IsHtml() && !html) {
        // Plain text into an HTML field: its markup characters stand for themselves.
        std::string escaped;
        for (char c : text)
            escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
        m_fields.text = escaped;
    } else {
        m_fields.text = text;
    }
    Changed();
    if (m_fields.variable.empty())
        return;
    std::string name;
    if (avm1::Object* home = VariableHome(machine, name))
        machine.Set(home, name, PlainText());
}

void TextFieldInstance::SetVariable(avm1::Machine& machine, const std::string& variable)
{
    m_fields.variable = variable;
    Bind(machine);
}

avm1::Value TextFieldInstance::Setting(const std::string& name) const
{
    auto it = m_settings.find(name);
    return it == m_settings.end() ? avm1::Value() : it->second;
}

void TextFieldInstance::SetSetting(const std::string& name, const avm1::Value& value)
{
    m_settings[name] = value;
    Changed();
}

const TextLayout* TextFieldInstance::Layout(CharacterCache& cache)
{
    if (!m_layout) {
        const bool hasFont = (m_fields.flags & kEditHasFont) != 0;
        m_layout = std::make_unique<TextLayout>(
            LayOutEditText(m_fields, hasFont ? cache.Font(m_fields.fontId) : nullptr,
                           [&cache](const std::string& name, bool bold, bool italic) {
                               return cache.FontNamed(name, bold, italic);
                           }));
    }
    return m_layout.get();
}

DisplayObject* TextFieldInstance::Placement()
{
    DisplayObject* object = m_parent.ObjectAt(m_depth);
    return object && object->textField.get() == this ? object : nullptr;
}

avm1::Object* TextFieldInstance::ScriptObject(avm1::Machine& machine)
{
    if (m_object == nullptr) {
        m_object = machine.NewObject(machine.textFieldPrototype);
        m_object->className = "TextField";
        m_object->display = this;
        // A field is a broadcaster with itself as its first listener.
        machine.SetHidden(m_object, "_listeners", machine.NewArray({avm1::Value(m_object)}));
    }
    return m_object;
}

avm1::DisplayHost* TextFieldInstance::ParentHost() { return &m_parent; }
avm1::DisplayHost* TextFieldInstance::RootHost() { return m_parent.RootHost(); }

void TextFieldInstance::Remove() { m_parent.RemoveChild(m_depth); }   // destroys this

std::string TextFieldInstance::TargetPath()
{
    DisplayObject* placement = Placement();
    return m_parent.TargetPath() + "." + (placement ? placement->name : std::string());
}

std::string TextFieldInstance::SlashPath()
{
    DisplayObject* placement = Placement();
    const std::string above = m_parent.SlashPath();
    return (above == "/" ? "" : above) + "/" + (placement ? placement->name : std::string());
}

avm1::Value TextFieldInstance::GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    if (avm1::Value common; ReadPlacementProperty(placement, property, common))
        return common;
    const MatrixParts parts = PartsOf(placement ? placement->matrix : SWFMatrix());
    switch (property) {
    case P::Width: return (m_fields.bounds.xMax - m_fields.bounds.xMin) * parts.xScale / kTwipsPerPixel;
    case P::Height: return (m_fields.bounds.yMax - m_fields.bounds.yMin) * parts.yScale / kTwipsPerPixel;
    case P::Target: return SlashPath();
    case P::Name: return placement ? placement->name : std::string();
    case P::HighQuality: return 1.0;
    case P::Quality: return std::string("HIGH");
    case P::SoundBufTime: return 5.0;
    case P::XMouse:
    case P::YMouse: return 0.0;
    default: (void)machine; return avm1::Value();
    }
}

void TextFieldInstance::SetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property,
                                           const avm1::Value& value)
{
    using P = avm1::DisplayProperty;
    DisplayObject* placement = Placement();
    if (placement == nullptr)
        return;
    if (property == P::Name) {
        placement->name = machine.ToString(value);
        return;
    }
    if (property == P::Visible) {
        placement->visible = machine.ToBoolean(value);
        return;
    }
    const double n = machine.ToNumber(value);
    if (!std::isfinite(n))
        return;
    const double pixels = std::clamp(n, -kMaxFieldTwips / kTwipsPerPixel, kMaxFieldTwips / kTwipsPerPixel);
    SWFMatrix& matrix = placement->matrix;
    MatrixParts parts = PartsOf(matrix);
    switch (property) {
    case P::X: matrix.translateX = Twips(pixels); break;
    case P::Y: matrix.translateY = Twips(pixels); break;
    case P::XScale: parts.xScale = pixels / 100; Compose(matrix, parts); break;
    case P::YScale: parts.yScale = pixels / 100; Compose(matrix, parts); break;
    case P::Rotation: parts.rotation = pixels * kPi / 180; Compose(matrix, parts); break;
    case P::Alpha: placement->colorTransform.alphaMult = static_cast<float>(pixels / 100); break;
    // A field's width and height are its box, not its scale.
    case P::Width:
        if (pixels >= 0)
            m_fields.bounds.xMax = static_cast<int32_t>(m_fields.bounds.xMin + Twips(pixels));
        Changed();
        break;
    case P::Height:
        if (pixels >= 0)
            m_fields.bounds.yMax = static_cast<int32_t>(m_fields.bounds.yMin + Twips(pixels));
        Changed();
        break;
    default: break;
    }
}

}  // namespace rwplayer
