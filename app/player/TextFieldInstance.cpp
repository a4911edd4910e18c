#include "TextFieldInstance.h"

#include <algorithm>
#include <cmath>

#include "CharacterCache.h"
#include "ClipInstance.h"
#include "StageView.h"
#include "avm1/Machine.h"
#include "swf/codecs/EditTextCodec.h"

namespace rwplayer {

namespace {

}  // namespace

std::unique_ptr<TextFieldInstance> TextFieldInstance::ForCharacter(ClipInstance& parent, int depth,
                                                                   uint16_t characterId)
{
    const MovieDefinition& movie = parent.Movie();
    const CharacterDef* def = movie.Find(characterId);
    if (def == nullptr || def->kind != CharacterKind::EditText || !def->body)
        return nullptr;
    return std::make_unique<TextFieldInstance>(
        parent, depth, ReadEditTextFields(def->body->data(), def->body->size(), movie.version));
}

std::unique_ptr<TextFieldInstance> TextFieldInstance::Created(ClipInstance& parent, int depth, const SWFRect& bounds)
{
    EditTextFields fields;
    fields.bounds = bounds;
    fields.flags = 0;   // selectable, one line, no border, no font of the movie
    return std::make_unique<TextFieldInstance>(parent, depth, std::move(fields));
}

TextFieldInstance::TextFieldInstance(ClipInstance& parent, int depth, EditTextFields fields)
    : PlacedHost(parent, depth), m_fields(std::move(fields))
{
}

avm1::Object* TextFieldInstance::VariableHome(avm1::Machine& machine, std::string& name)
{
    const std::string& path = m_fields.variable;
    const size_t split = path.find_last_of(".:");
    avm1::DisplayHost* home = &Parent();
    name = path;
    if (split != std::string::npos) {
        home = machine.ResolveTarget(&Parent(), path.substr(0, split));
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
    if (machine.Get(home, name).IsUndefined()) {
        if (!m_fields.text.empty())   // a field without text leaves its variable undefined
            machine.Set(home, name, PlainText());
    }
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

avm1::Object* TextFieldInstance::MakeScriptObject(avm1::Machine& machine)
{
    avm1::Object* o = machine.NewObject(machine.textFieldPrototype);
    o->className = "TextField";
    // A field is a broadcaster with itself as its first listener.
    machine.SetHidden(o, "_listeners", machine.NewArray({avm1::Value(o)}));
    return o;
}

double TextFieldInstance::Extent(bool width)
{
    const SWFRect& b = m_fields.bounds;
    return (width ? b.xMax - b.xMin : b.yMax - b.yMin) / kTwipsPerPixel;
}

void TextFieldInstance::SetExtent(bool width, double pixels)
{
    const int32_t twips = static_cast<int32_t>(std::trunc(pixels * kTwipsPerPixel));
    if (width)
        m_fields.bounds.xMax = m_fields.bounds.xMin + twips;
    else
        m_fields.bounds.yMax = m_fields.bounds.yMin + twips;
    Changed();
}

}  // namespace rwplayer
