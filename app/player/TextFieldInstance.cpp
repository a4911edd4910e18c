/*
 * Keeps the content, settings and selection of one text field and turns script calls, its bound
 * variable and editing keys into changes of them. The text, flags and bounds sit in m_fields; its
 * styled stretches, when there are any, are shown in place of its text. Code that alters what the
 * layout reads calls Changed(), and the next Layout or MeasuredLayout call builds a new one.
 * SetText stores new text and then gives the bound variable its plain form, while Refresh takes
 * the variable's value back once it differs from m_variableSeen. Selection marks count characters
 * of PlainText, not bytes of the stored text.
 */
#include "TextFieldInstance.h"

#include <algorithm>
#include <cmath>

#include "CharacterCache.h"
#include "ClipInstance.h"
#include "StageView.h"
#include "TextFieldHtml.h"
#include "avm1/Machine.h"
#include "avm1/TextCodes.h"
#include "swf/codecs/EditTextCodec.h"

namespace rwplayer {

namespace {

// Text pasted at once, in characters.
constexpr size_t kMaxPastedCharacters = 1u << 16;

// Text whose markup characters stand for themselves in HTML.
std::string EscapedMarkup(const std::string& text)
{
    // One pass over the bytes, so the ampersand that begins each replacement is not escaped a
    // second time. Bytes of longer UTF-8 characters match none of the three and pass through
    // unchanged.
    std::string escaped;
    for (char c : text)
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return escaped;
}

}  // namespace

std::unique_ptr<TextFieldInstance> TextFieldInstance::ForCharacter(ClipInstance& parent, int depth,
                                                                   uint16_t characterId)
{
    const MovieDefinition& movie = parent.Movie();
    const CharacterDef* def = movie.Find(characterId);
    // Null for an id the movie lacks, for a character of another kind and for one without a body,
    // so the caller has to test the result.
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
    // The layout reads the version too: it decides whether spaces at the end of right-aligned and
    // centred lines count in the measured width.
    fields.version = parent.Movie().version;
    return std::make_unique<TextFieldInstance>(parent, depth, std::move(fields));
}

// The initial text is read from the member because the parameter has been moved from by then. This
// relies on m_fields being declared before m_initialText, as members are initialised in the order
// of their declaration.
TextFieldInstance::TextFieldInstance(ClipInstance& parent, int depth, EditTextFields fields)
    : PlacedHost(parent, depth), m_fields(std::move(fields)), m_initialText(m_fields.text)
{
    // The character's border gives the field a background too; its autoSize sizes from the left.
    if (m_fields.flags & kEditBorder)
        m_settings["background"] = true;
    if (m_fields.flags & kEditAutoSize)
        m_settings["autoSize"] = "left";
    if (IsHtml())
        TakeHtmlAlignment(parent.Movie().version);
}

TextFieldInstance::~TextFieldInstance() = default;

avm1::Object* TextFieldInstance::VariableHome(avm1::Machine& machine, std::string& name)
{
    // Splits the path at its last dot or colon: "_root.panel.score" looks for score in the clip at
    // "_root.panel", and a bare "score" belongs to the parent clip.
    const std::string& path = m_fields.variable;
    const size_t split = path.find_last_of(".:");
    avm1::DisplayHost* home = &Parent();
    name = path;
    if (split != std::string::npos) {
        home = machine.ResolveTarget(&Parent(), path.substr(0, split));
        name = path.substr(split + 1);
    }
    // Null when the target is not found or the name is empty, as with an unbound field or a path
    // that ends in a separator. The name is written in either case, so callers must go by the
    // result.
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
    // A throw leaves both the text and m_variableSeen as they were, since ShowVariable reads and
    // converts the value before it stores anything. The next Refresh then tries again.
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
    // Undefined counts as having no value yet, so the field's text goes out to the variable; a
    // value of any other kind wins over the field's text.
    if (machine.Get(home, name).IsUndefined()) {
        if (!m_fields.text.empty())   // a field without text leaves its variable undefined
            PublishText(machine, home, name);
    }
    else
        ShowVariable(machine);
}

void TextFieldInstance::PublishText(avm1::Machine& machine, avm1::Object* home, const std::string& name)
{
    // The variable gets the text without markup and with carriage returns as line ends, even from
    // an HTML field.
    machine.Set(home, name, PlainText());
    // A variable that keeps its value (read-only) does not take the field's text back.
    const avm1::Value kept = machine.Get(home, name);
    // Remembers what the variable holds after the write, not what was written. If a read-only
    // variable still says "old", "old" is recorded and the next ShowVariable sees no change. An
    // undefined result empties the record, so the next defined value is taken.
    m_variableSeen = kept.IsUndefined() ? std::optional<std::string>() : machine.ToString(kept);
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
    // Compares with the value last exchanged, not with the stored text. An HTML field stores
    // markup but publishes plain text, so comparing with m_fields.text alone would replace the
    // formatted text with its plain form at the next refresh.
    if (m_variableSeen == text)
        return;
    m_variableSeen = text;
    if (text != m_fields.text) {
        m_fields.text = text;
        // Styled stretches take precedence over the text when spans are made, so leaving them here
        // would keep the old content on show.
        m_fields.styled.clear();
        Changed();
    }
}

void TextFieldInstance::TakeHtmlAlignment(int version)
{
    // Paragraphs without an alignment of their own align left before version 8, as the
    // field does from version 8; the field then aligns new text as the last paragraph.
    TextStyle base;
    base.align = version < 8 ? 0 : m_fields.align;
    const std::vector<TextSpan> spans = SpansOfHtml(m_fields.text, base);
    // SpansOfHtml drops line ends at the end, so this is the last paragraph with text in it. HTML
    // without any text gives the base alignment.
    m_fields.align = spans.empty() ? base.align : spans.back().style.align;
}

bool TextFieldInstance::IsHtml() const { return (m_fields.flags & kEditHtml) != 0; }

void TextFieldInstance::SetHtml(bool html)
{
    // A field that stops being an HTML field aligns left again.
    if (IsHtml() && !html)
        m_fields.align = 0;
    // The stored text is not converted: the same characters are read as markup from now on, or
    // shown as they are. The cast narrows the result, which the bit operators widen to int.
    m_fields.flags = static_cast<uint16_t>(html ? m_fields.flags | kEditHtml : m_fields.flags & ~kEditHtml);
    Changed();
}

std::string TextFieldInstance::PlainText() const
{
    // The order of the steps matters: line feeds are removed for a one-line field before the rest
    // become carriage returns, as the erase would find none afterwards.
    std::string text = IsHtml() ? PlainTextOfHtml(m_fields.text) : m_fields.text;
    // A field of one line runs the paragraphs of its HTML together.
    if (IsHtml() && !(m_fields.flags & kEditMultiline))
        std::erase(text, '\n');
    // Line ends read back as carriage returns.
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

CharacterCache& TextFieldInstance::MeasureCache()
{
    // Made on first use and kept as long as the field, so that fonts can be looked up and text
    // measured without a cache being passed in.
    if (!m_measureCache)
        m_measureCache = std::make_unique<CharacterCache>(Parent().Movie());
    return *m_measureCache;
}

std::string TextFieldInstance::FontFace()
{
    const avm1::Value named = Setting("font");
    if (named.IsString())
        return named.String();
    // A font may have no name, as one read from a DefineFont tag does here; the default name below
    // then stands in for it.
    if (m_fields.flags & kEditHasFont)
        if (auto font = MeasureCache().Font(m_fields.fontId); font && !font->name.empty())
            return font->name;
    return "Times New Roman";
}

TextStyle TextFieldInstance::BaseStyle()
{
    TextStyle base;
    base.face = FontFace();
    base.height = m_fields.fontHeight;
    base.rgba = m_fields.rgba;
    base.align = m_fields.align;
    // HTML text is plain until its tags say otherwise, whatever the field's font.
    if (!IsHtml() && (m_fields.flags & kEditHasFont))
        if (auto font = MeasureCache().Font(m_fields.fontId)) {
            base.bold = font->bold;
            base.italic = font->italic;
        }
    return base;
}

std::vector<TextSpan> TextFieldInstance::StyledSpans()
{
    std::vector<TextSpan> spans = SpansOfEditText(m_fields, BaseStyle());
    // Plain text comes back as exactly one span even when it is empty, so spans[0] exists. Its
    // carriage returns become the line feeds that spans of HTML already use.
    if (!IsHtml() && m_fields.styled.empty())
        std::replace(spans[0].text.begin(), spans[0].text.end(), '\r', '\n');
    return spans;
}

std::string TextFieldInstance::HtmlText() { return HtmlOfSpans(StyledSpans(), BaseStyle(), m_fields); }

void TextFieldInstance::SetStyleSheet(const avm1::Value& sheet)
{
    avm1::Object* o = sheet.AsObject();
    // A display object is treated like no sheet at all, so passing one removes the current sheet.
    m_styleSheet = o && o->display == nullptr ? sheet : avm1::Value();
    // Setting a sheet leaves the present text alone until text is next set. Removing one has
    // nothing to undo when no text was set under it.
    if (!m_styleSheet.IsUndefined() || !m_styledSource)
        return;
    // Without a sheet the field keeps the text it shows, as text.
    m_styledSource.reset();
    if (IsHtml())
        m_fields.text = EscapedMarkup(m_fields.text);
    Changed();
}

void TextFieldInstance::SetStyledText(const std::string& html)
{
    // Keeps the markup exactly as given, since the spans made from it drop the tags and could not
    // give it back.
    m_styledSource = html;
    TakeHtmlSpans(html);
}

void TextFieldInstance::TakeHtmlSpans(const std::string& html)
{
    std::vector<TextSpan> spans = SpansOfHtml(html, BaseStyle());
    std::string plain;
    for (TextSpan& span : spans) {
        if (!(m_fields.flags & kEditMultiline))
            std::erase(span.text, '\n');
        plain += span.text;
    }
    // A stretch that held nothing but line breaks is empty after the erase above and would serve
    // no purpose in the list.
    std::erase_if(spans, [](const TextSpan& span) { return span.text.empty(); });
    // An HTML field's text is parsed again by PlainText, so decoded characters must go back in
    // escaped: a less-than sign that came from an entity would otherwise start a tag.
    m_fields.text = IsHtml() ? EscapedMarkup(plain) : plain;
    m_fields.styled = std::move(spans);
}

void TextFieldInstance::SetText(avm1::Machine& machine, const std::string& text, bool html)
{
    // New text takes the field's own format again.
    m_fields.styled.clear();
    // With a style sheet the text is read as HTML whatever the html argument and the field's own
    // HTML flag say.
    if (!m_styleSheet.IsUndefined()) {
        SetStyledText(text);
    } else if (IsHtml() && !html) {
        // Plain text into an HTML field: its markup characters stand for themselves.
        m_fields.text = EscapedMarkup(text);
    } else {
        // Reached by plain text into a plain field and by all text set as HTML. In a field that is
        // not an HTML field, tags therefore show as ordinary characters.
        m_fields.text = text;
        // Must come before TakeHtmlSpans, which replaces the stored markup with escaped plain text
        // and takes its base alignment from what is found here.
        if (html && IsHtml())
            TakeHtmlAlignment(machine.Version());
        // A field of one line drops the HTML's line breaks as it takes it.
        if (html && IsHtml() && !(m_fields.flags & kEditMultiline))
            TakeHtmlSpans(text);
    }
    // The old layout goes before the variable is set, so that a script the assignment runs cannot
    // measure the previous text.
    Changed();
    if (m_fields.variable.empty())
        return;
    std::string name;
    if (avm1::Object* home = VariableHome(machine, name))
        PublishText(machine, home, name);
}

void TextFieldInstance::Duplicate(avm1::Machine& machine, const std::string& name, int depth)
{
    const DisplayObject* placement = Placement();
    if (placement == nullptr)
        return;
    // The copy may take this field's place: what it copies is taken first.
    const uint16_t characterId = placement->characterId;
    const SWFMatrix matrix = placement->matrix;
    const SWFColorTransform colorTransform = placement->colorTransform;
    TextFieldInstance* copy = Parent().PlaceTextField(name, depth, SWFRect{}, characterId);
    if (copy == nullptr)
        return;
    if (DisplayObject* copied = copy->Placement()) {
        copied->matrix = matrix;
        copied->colorTransform = colorTransform;
    }
    // Comes last, so the copy is in place with its transform when its variable is read or given a
    // value.
    copy->Bind(machine);
}

void TextFieldInstance::SetVariable(avm1::Machine& machine, const std::string& variable)
{
    m_fields.variable = variable;
    // Forgets the old variable's value: if the new one happened to hold the same string,
    // ShowVariable would otherwise take it as already shown.
    m_variableSeen.reset();
    // A variable without a value takes the field's first text, which the field shows again.
    std::string name;
    if (avm1::Object* home = VariableHome(machine, name); home && machine.Get(home, name).IsUndefined()) {
        // Put back before Bind, which publishes whatever text the field has at that moment to the
        // undefined variable.
        m_fields.text = m_initialText;
        m_fields.styled.clear();
        Changed();
    }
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
    // Drops the layout for each setting, as "font" is among the names kept here and Layout reads
    // it.
    Changed();
}

void TextFieldInstance::MarkSettings(const std::function<void(avm1::Object*)>& mark) const
{
    for (const auto& [name, value] : m_settings)
        if (avm1::Object* o = value.AsObject())
            mark(o);
    // The style sheet is held outside m_settings, so the loop above does not reach it.
    mark(m_styleSheet.AsObject());
}

const TextLayout* TextFieldInstance::Layout(CharacterCache& cache)
{
    // One layout is kept whichever cache it was built with; it lasts until Changed() drops it.
    if (!m_layout) {
        const bool hasFont = (m_fields.flags & kEditHasFont) != 0;
        // A font a script named takes the place of the field's own.
        const avm1::Value named = Setting("font");
        std::shared_ptr<const FontGlyphs> font = hasFont ? cache.Font(m_fields.fontId) : nullptr;
        // If no font of that name is found, the field's own font, or none, stays in use.
        if (named.IsString())
            if (auto found = cache.FontNamed(named.String(), false, false))
                font = std::move(found);
        // The lambda holds the cache by reference, which is enough because the layout calls it
        // while being built and does not keep it.
        m_layout = std::make_unique<TextLayout>(
            LayOutEditText(m_fields, font,
                           [&cache](const std::string& name, bool bold, bool italic) {
                               return cache.FontNamed(name, bold, italic);
                           }));
    }
    return m_layout.get();
}

const TextLayout& TextFieldInstance::MeasuredLayout()
{
    static const TextLayout kNone;
    // Prefers the layout already built for drawing, so scripts measure the same lines that are
    // shown. The reference is good until the next Changed().
    const TextLayout* layout = m_layout ? m_layout.get() : Layout(MeasureCache());
    return layout ? *layout : kNone;
}

bool TextFieldInstance::IsEditable() const { return (m_fields.flags & kEditReadOnly) == 0; }

avm1::DisplayHost::TextSelection TextFieldInstance::Selection(avm1::Machine& machine)
{
    const size_t length = avm1::CharacterCount(PlainText(), machine.Version());
    // The text may have become shorter since the marks were set, so they are limited on each read
    // and not altered. With anchor 8, caret 3 and five characters the answer is begin 3, end 5,
    // caret 3.
    const size_t anchor = std::min(m_anchor, length), caret = std::min(m_caret, length);
    return {static_cast<int>(std::min(anchor, caret)), static_cast<int>(std::max(anchor, caret)),
            static_cast<int>(caret)};
}

void TextFieldInstance::Select(avm1::Machine& machine, double begin, double end)
{
    const double length = static_cast<double>(avm1::CharacterCount(PlainText(), machine.Version()));
    // NaN is handled first because clamp would pass it on to the integer cast. In a text of five
    // characters 2.9 becomes 2, -3 becomes 0 and 99 becomes 5.
    const auto clamp = [length](double v) { return std::isnan(v) ? 0.0 : std::clamp(std::trunc(v), 0.0, length); };
    m_anchor = static_cast<size_t>(clamp(begin));
    m_caret = static_cast<size_t>(clamp(end));
}

bool TextFieldInstance::ReplaceSelection(avm1::Machine& machine, const std::string& text, bool typed)
{
    const int version = machine.Version();
    const std::vector<uint32_t> chars = avm1::Characters(PlainText(), version);
    const TextSelection sel = Selection(machine);
    const size_t begin = static_cast<size_t>(sel.begin), end = static_cast<size_t>(sel.end);
    std::vector<uint32_t> inserted = avm1::Characters(text, version);
    if (typed) {
        const avm1::Value restrict = Setting("restrict");
        if (restrict.IsString()) {
            const TextRestriction restriction(avm1::Characters(restrict.String(), version));
            // Admit may answer another character than it was given, which takes its place, or zero
            // to reject it. Carriage returns skip the test, so Enter works under any restriction.
            std::erase_if(inserted, [&restriction](uint32_t& c) {
                if (c != '\r')
                    c = restriction.Admit(c);
                return c == 0;
            });
        }
        // Characters outside the selection, which stay. With a limit of 10, nine characters and
        // two of them selected, seven stay and three of the typed ones fit. A limit of zero means
        // none, and the comparison keeps the unsigned subtraction from wrapping.
        const size_t kept = chars.size() - (end - begin);
        if (m_fields.maxLength != 0)
            inserted.resize(std::min(inserted.size(), m_fields.maxLength > kept ? m_fields.maxLength - kept : 0));
    }
    // When a selection exists but every typed character was refused, the selected text is still
    // deleted.
    if (inserted.empty() && begin == end)
        return false;
    std::vector<uint32_t> result(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(begin));
    result.insert(result.end(), inserted.begin(), inserted.end());
    result.insert(result.end(), chars.begin() + static_cast<std::ptrdiff_t>(end), chars.end());
    SetText(machine, avm1::FromCharacters(result, 0, result.size(), version), false);
    // Set after SetText, as a position in characters: the caret lands behind the inserted text
    // with nothing selected.
    m_anchor = m_caret = begin + inserted.size();
    return true;
}

bool TextFieldInstance::Edit(avm1::Machine& machine, TextEdit command, std::string& clipboard)
{
    const int version = machine.Version();
    const size_t length = avm1::CharacterCount(PlainText(), version);
    const TextSelection sel = Selection(machine);
    const size_t begin = static_cast<size_t>(sel.begin), end = static_cast<size_t>(sel.end);
    const bool password = (m_fields.flags & kEditPassword) != 0;
    // Moving the caret collapses the selection and leaves the text alone, so these commands answer
    // false.
    const auto moveTo = [this](size_t at) {
        m_anchor = m_caret = at;
        return false;
    };
    switch (command) {
    case TextEdit::Enter:
        // Sent as typed text, so a line end counts towards the length limit. A field of one line
        // ignores the key.
        return (m_fields.flags & kEditMultiline) && ReplaceSelection(machine, "\r", true);
    case TextEdit::Backspace:
    case TextEdit::Delete:
        if (begin == end) {
            if (command == TextEdit::Backspace ? begin == 0 : end == length)
                return false;
            // Without a selection, the neighbouring character is selected and then replaced by
            // nothing: at caret 3, Backspace takes 2 to 3 and Delete takes 3 to 4.
            m_anchor = command == TextEdit::Backspace ? begin - 1 : begin;
            m_caret = command == TextEdit::Backspace ? end : end + 1;
        }
        return ReplaceSelection(machine, "", false);
    case TextEdit::Left:
        // With a selection, Left goes to its start and Right to its end without stepping further.
        return moveTo(begin == end && begin > 0 ? begin - 1 : begin);
    case TextEdit::Right:
        return moveTo(begin == end && end < length ? end + 1 : end);
    case TextEdit::Home:
        return moveTo(0);
    case TextEdit::End:
        return moveTo(length);
    case TextEdit::SelectAll:
        m_anchor = 0;
        m_caret = length;
        return false;
    case TextEdit::Copy:
    case TextEdit::Cut:
        // A password field's text stays where it is.
        if (password || begin == end)
            return false;
        clipboard = avm1::FromCharacters(avm1::Characters(PlainText(), version), begin, end, version);
        // Copy answers false because the text did not change; the clipboard has been filled by
        // then in both cases.
        return command == TextEdit::Cut && ReplaceSelection(machine, "", false);
    case TextEdit::Paste: {
        if (clipboard.empty())
            return false;
        const std::vector<uint32_t> pasted = avm1::Characters(clipboard, version);
        // Pasting counts as typing, so the restriction and the length limit apply after the cap on
        // pasted characters.
        return ReplaceSelection(
            machine, avm1::FromCharacters(pasted, 0, std::min(pasted.size(), kMaxPastedCharacters), version), true);
    }
    }
    return false;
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

double TextFieldInstance::TextWidth()
{
    double width = 0;
    for (const TextLine& line : MeasuredLayout().lines)
        width = std::max(width, line.width);
    return width;
}

double TextFieldInstance::TextHeight()
{
    // The leading after the last of several lines does not count.
    const std::vector<TextLine>& lines = MeasuredLayout().lines;
    // Two lines of ascent 180, descent 44 and leading 40 measure 2 * 264 - 40 = 488. A single line
    // keeps its leading and measures 264.
    double height = 0;
    for (const TextLine& line : lines)
        height += line.ascent + line.descent + line.leading;
    if (lines.size() > 1)
        height -= lines.back().leading;
    return height;
}

void TextFieldInstance::FitToText()
{
    const avm1::Value mode = Setting("autoSize");
    if (!mode.IsString() || mode.String() == "none")
        return;
    SWFRect& b = m_fields.bounds;
    // The limit keeps very large measurements within the range of the 32-bit cast.
    const auto twips = [](double v) { return static_cast<int32_t>(std::round(std::min(v, 1e8))); };
    b.yMax = b.yMin + twips(TextHeight() + 2 * kEditTextPadding);
    if (!(m_fields.flags & kEditWordWrap)) {
        // The box grows or shrinks from the side autoSize names; the placement stays.
        const int32_t grown = twips(TextWidth() + 2 * kEditTextPadding) - (b.xMax - b.xMin);
        // For a box from 0 to 1000 whose text needs 1200, grown is 200: "right" gives -200 to
        // 1000, "center" -100 to 1100, and other modes 0 to 1200.
        const int32_t shift = mode.String() == "right" ? grown : mode.String() == "center" ? grown / 2 : 0;
        b.xMin -= shift;
        b.xMax += grown - shift;
    }
    // The layout just measured was aligned within the old bounds, so it has to be made again for
    // the new ones.
    Changed();
}

void TextFieldInstance::Corner(double& x, double& y)
{
    x = m_fields.bounds.xMin;
    y = m_fields.bounds.yMin;
}

void TextFieldInstance::SetExtent(bool width, double pixels)
{
    const int32_t twips = static_cast<int32_t>(std::trunc(pixels * kTwipsPerPixel));
    if (width)
        m_fields.bounds.xMax = m_fields.bounds.xMin + twips;
    else
        m_fields.bounds.yMax = m_fields.bounds.yMin + twips;
    // Must come before FitToText, which measures through the kept layout and would otherwise see
    // lines wrapped to the old width. With autoSize on, the height set here then gives way to that
    // of the text.
    Changed();
    FitToText();
}

}  // namespace rwplayer
