// A text field on the stage: an edit text the timeline placed or one a script made. It
// keeps what it shows and its settings, follows the variable it is bound to, and lays its
// text out again when that changes. Scripts see it as a TextField through DisplayHost.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "PlacedHost.h"
#include "TextFieldEditing.h"
#include "TextLayout.h"

namespace rwplayer {

class CharacterCache;

class TextFieldInstance : public PlacedHost {
public:
    // The field of an edit text character (null for other characters).
    static std::unique_ptr<TextFieldInstance> ForCharacter(ClipInstance& parent, int depth, uint16_t characterId);
    // An empty field of that size (twips), as createTextField makes.
    static std::unique_ptr<TextFieldInstance> Created(ClipInstance& parent, int depth, const SWFRect& bounds);

    TextFieldInstance(ClipInstance& parent, int depth, EditTextFields fields);
    ~TextFieldInstance() override;

    // Placed by the timeline: the variable it names takes the field's text when it has no
    // value yet; otherwise the field shows the variable.
    void Bind(avm1::Machine& machine);
    // Shows the value of its variable (at each frame).
    void Refresh(avm1::Machine& machine);

    // The text as scripts read it: plain, or the HTML of an HTML field as the Flash Player
    // writes it (a paragraph per line with its alignment, font tags, bold and italic).
    std::string PlainText() const;
    std::string HtmlText();
    // The name of the font text shows in where it names none (a script's, the field's own, or
    // the default device font's); the style of text that gives none.
    std::string FontFace();
    TextStyle BaseStyle();
    // The text in stretches of one style each ("\n" ends a paragraph).
    std::vector<TextSpan> StyledSpans();
    // Sets what it shows (HTML when html and the field is an HTML field), and its variable.
    void SetText(avm1::Machine& machine, const std::string& text, bool html);

    // A style sheet (any object but a display object; undefined for none). While the field
    // has one, text set to it is read as HTML and htmlText answers the text as set.
    const avm1::Value& StyleSheet() const { return m_styleSheet; }
    void SetStyleSheet(const avm1::Value& sheet);
    const std::optional<std::string>& StyledSource() const { return m_styledSource; }

    EditTextFields& Fields() { return m_fields; }
    bool IsHtml() const;
    void SetHtml(bool html);
    const std::string& Variable() const { return m_fields.variable; }
    void SetVariable(avm1::Machine& machine, const std::string& variable);
    // Settings scripts keep on the field (border, background, type...), by name.
    avm1::Value Setting(const std::string& name) const;
    void SetSetting(const std::string& name, const avm1::Value& value);
    // The objects settings hold (filters, a style sheet), for the garbage collector.
    void MarkSettings(const std::function<void(avm1::Object*)>& mark) const;
    // Something the layout depends on changed.
    void Changed() { m_layout.reset(); }

    // The layout of what it shows now, made again after a change.
    const TextLayout* Layout(CharacterCache& cache);
    // The same for scripts measuring the text, with characters of its own.
    const TextLayout& MeasuredLayout();

    // duplicateMovieClip: a new field of its character (an empty one of no size for a field
    // a script made) with its transform.
    void Duplicate(avm1::Machine& machine, const std::string& name, int depth) override;

    // The width of the widest line and the height of the lines, twips.
    double TextWidth();
    double TextHeight();
    // A field that sizes itself takes the size of its text (its width too unless it wraps).
    void FitToText();

    // Input fields take typed text.
    bool IsEditable() const;
    // The selection in characters, kept within the text; Select clamps and orders nothing:
    // the caret goes to end.
    TextSelection Selection(avm1::Machine& machine) override;
    void Select(avm1::Machine& machine, double begin, double end) override;
    // Replaces the selection with text and puts the caret after it. Typed text keeps what the
    // restrict setting admits and what fits within maxChars. False when nothing changed.
    bool ReplaceSelection(avm1::Machine& machine, const std::string& text, bool typed);
    // An editing key (clipboard: what Copy and Cut fill and Paste types); false when the
    // text stayed as it was.
    bool Edit(avm1::Machine& machine, TextEdit command, std::string& clipboard);

protected:
    avm1::Object* MakeScriptObject(avm1::Machine& machine) override;
    double Extent(bool width) override;
    void SetExtent(bool width, double pixels) override;
    void Corner(double& x, double& y) override;

private:
    // The clip and the name of the variable the field shows.
    avm1::Object* VariableHome(avm1::Machine& machine, std::string& name);
    void BindVariable(avm1::Machine& machine);
    void ShowVariable(avm1::Machine& machine);
    // Sets the variable to the field's text.
    void PublishText(avm1::Machine& machine, avm1::Object* home, const std::string& name);

    EditTextFields m_fields;
    std::string m_initialText;                   // the character's text
    std::optional<std::string> m_variableSeen;   // the variable's value the field last took or gave
    std::map<std::string, avm1::Value> m_settings;
    std::unique_ptr<TextLayout> m_layout;
    CharacterCache& MeasureCache();
    // HTML text gives the field the alignment of its last paragraph.
    void TakeHtmlAlignment(int version);

    // Text set while a style sheet is set, read as HTML into styled stretches.
    void SetStyledText(const std::string& html);
    // HTML read into styled stretches (its line breaks dropped in a field of one line).
    void TakeHtmlSpans(const std::string& html);

    std::unique_ptr<CharacterCache> m_measureCache;
    avm1::Value m_styleSheet;
    std::optional<std::string> m_styledSource;
    size_t m_anchor = 0, m_caret = 0;   // the selection runs from the anchor to the caret
};

}  // namespace rwplayer
