// A text field on the stage: an edit text the timeline placed or one a script made. It
// keeps what it shows and its settings, follows the variable it is bound to, and lays its
// text out again when that changes. Scripts see it as a TextField through DisplayHost.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "TextLayout.h"
#include "avm1/DisplayHost.h"
#include "avm1/Value.h"

namespace rwplayer {

class CharacterCache;
class ClipInstance;
struct DisplayObject;

class TextFieldInstance : public avm1::DisplayHost {
public:
    // The field of an edit text character (null for other characters).
    static std::unique_ptr<TextFieldInstance> ForCharacter(ClipInstance& parent, uint16_t depth, uint16_t characterId);
    // An empty field of that size (twips), as createTextField makes.
    static std::unique_ptr<TextFieldInstance> Created(ClipInstance& parent, uint16_t depth, const SWFRect& bounds);

    TextFieldInstance(ClipInstance& parent, uint16_t depth, EditTextFields fields);
    ~TextFieldInstance() override;
    TextFieldInstance(const TextFieldInstance&) = delete;
    TextFieldInstance& operator=(const TextFieldInstance&) = delete;

    // Placed by the timeline: the variable it names takes the field's text when it has no
    // value yet; otherwise the field shows the variable.
    void Bind(avm1::Machine& machine);
    // Shows the value of its variable (at each frame).
    void Refresh(avm1::Machine& machine);

    // The text as scripts read it: plain, or the HTML of an HTML field.
    std::string PlainText() const;
    std::string HtmlText() const;
    // Sets what it shows (HTML when html and the field is an HTML field), and its variable.
    void SetText(avm1::Machine& machine, const std::string& text, bool html);

    EditTextFields& Fields() { return m_fields; }
    bool IsHtml() const;
    void SetHtml(bool html);
    const std::string& Variable() const { return m_fields.variable; }
    void SetVariable(avm1::Machine& machine, const std::string& variable);
    // Settings scripts keep on the field (border, background, type...), by name.
    avm1::Value Setting(const std::string& name) const;
    void SetSetting(const std::string& name, const avm1::Value& value);
    // Something the layout depends on changed.
    void Changed() { m_layout.reset(); }

    // The layout of what it shows now, made again after a change.
    const TextLayout* Layout(CharacterCache& cache);
    // Its box in its own space (twips).
    const SWFRect& Bounds() const { return m_fields.bounds; }

    ClipInstance& Parent() { return m_parent; }
    uint16_t Depth() const { return m_depth; }
    void SetDepth(uint16_t depth) { m_depth = depth; }
    DisplayObject* Placement();
    avm1::Object* ExistingScriptObject() const { return m_object; }

    // DisplayHost.
    avm1::Object* ScriptObject(avm1::Machine& machine) override;
    avm1::DisplayHost* ParentHost() override;
    avm1::DisplayHost* RootHost() override;
    avm1::DisplayHost* ChildNamed(const std::string&, bool) override { return nullptr; }
    avm1::Value GetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property) override;
    void SetDisplayProperty(avm1::Machine& machine, avm1::DisplayProperty property, const avm1::Value& value) override;
    void Play(bool) override {}
    bool GotoFrame(int, bool, bool) override { return false; }
    bool GotoLabel(const std::string&, bool, bool) override { return false; }
    int CurrentFrameIndex() override { return 0; }
    int LoadedFrames() override { return 0; }
    int FindLabel(const std::string&) override { return -1; }
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> FrameActions(int) override { return {}; }
    void Duplicate(avm1::Machine&, const std::string&, int) override {}
    void Remove() override;
    std::string TargetPath() override;
    std::string SlashPath() override;

private:
    // The clip and the name of the variable the field shows.
    avm1::Object* VariableHome(avm1::Machine& machine, std::string& name);
    void BindVariable(avm1::Machine& machine);
    void ShowVariable(avm1::Machine& machine);

    ClipInstance& m_parent;
    uint16_t m_depth;
    EditTextFields m_fields;
    std::map<std::string, avm1::Value> m_settings;
    std::unique_ptr<TextLayout> m_layout;
    avm1::Object* m_object = nullptr;
};

}  // namespace rwplayer
