// The button and text codecs over arbitrary bytes: DefineButton, DefineButton2,
// DefineButtonSound, DefineEditText and DefineText2 bodies, read with a symbol list that
// holds a font, a sound and a button, written back through their writers and read again.
// The first byte picks the codec and the movie version; the body is an exact-size copy so
// that any read past it is reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "SWFMovieData.h"
#include "FuzzFont.h"
#include "FuzzTagCopy.h"
#include "SWFTags.h"
#include "swf/codecs/ButtonCodec.h"
#include "swf/codecs/EditTextCodec.h"
#include "swf/codecs/StaticTextCodec.h"
#include "swf/codecs/WriterLookup.h"
#include "swf/io/BitStream.h"

using namespace SWFMovieData;

namespace {

// Ids 1 font, 2 sound, 3 button (the one DefineButtonSound bodies may name).
struct Symbols {
    std::vector<CSymbol*> list;
    Symbols()
    {
        FontRecord* font = MakeFuzzFont();
        font->family = "Fuzz";
        auto* sound = new CSound(nullptr);
        sound->characterId = 2;
        auto* button = new CBtn(nullptr);
        button->characterId = 3;
        list = {font, sound, button};
    }
    ~Symbols()
    {
        for (CSymbol* s : list)
            delete s;
    }
};

// A tag object of the class over [raw, raw + 6 + length).
template <class Tag>
void SetBody(Tag& tag, int code, const uint8_t* raw, int length)
{
    tag.SetRaw(code, length, const_cast<uint8_t*>(raw), 6);
}

// Reads a body the writer made, through an exact-size copy.
template <class Tag, class Read>
void ReadWritten(const TagBase& written, Read&& read)
{
    if (written.GetRawTag() == nullptr)
        return;
    auto raw = ExactTagCopy(written.GetCode(), written.GetBody(), static_cast<size_t>(written.GetLength()));
    Tag again;
    SetBody(again, written.GetCode(), raw.get(), written.GetLength());
    read(again);
}

void FuzzButton(int code, const uint8_t* raw, int length, int version, Symbols& symbols)
{
    CSymbolListLookup ids(&symbols.list);
    CBtn button(nullptr);
    if (code == kTagDefineButton) {
        TagDefineButton tag;
        SetBody(tag, code, raw, length);
        tag.ParseInto(&button, nullptr, version, 0);
    } else {
        TagDefineButton2 tag;
        SetBody(tag, code, raw, length);
        tag.ParseInto(&button, nullptr, version, 0);
    }
    button.definingTag = nullptr;
    TagDefineButton2 out;
    if (BuildButtonTag(out, kTagDefineButton2, button, &ids) == 1)
        ReadWritten<TagDefineButton2>(out, [&](TagDefineButton2& again) {
            CBtn copy(nullptr);
            again.ParseInto(&copy, nullptr, version, 0);
            copy.definingTag = nullptr;
        });
    FreeTagBuffer(out.GetRawTag());
}

void FuzzButtonSound(const uint8_t* raw, int length, Symbols& symbols)
{
    TagDefineButtonSound tag;
    SetBody(tag, kTagDefineButtonSound, raw, length);
    tag.ParseIntoButton(&symbols.list);
    auto* button = static_cast<CBtn*>(symbols.list[2]);
    CSymbolListLookup ids(&symbols.list);
    TagDefineButtonSound out;
    if (BuildButtonSoundTag(out, *button, &ids, 3) == 1)
        ReadWritten<TagDefineButtonSound>(out, [&](TagDefineButtonSound& again) { again.ParseIntoButton(&symbols.list); });
    FreeTagBuffer(out.GetRawTag());
}

// A text body read into a field, written back by build and read again.
template <class Tag, class Build>
void FuzzText(int code, const uint8_t* raw, int length, int version, Symbols& symbols, Build&& build)
{
    CTextField field(nullptr);
    Tag tag;
    SetBody(tag, code, raw, length);
    tag.ParseInto(&field, &symbols.list, version);
    field.definingTag = nullptr;
    CSymbolListLookup fonts(&symbols.list);
    Tag out;
    if (build(out, field, fonts) == 1)
        ReadWritten<Tag>(out, [&](Tag& again) {
            CTextField copy(nullptr);
            again.ParseInto(&copy, &symbols.list, version);
            copy.definingTag = nullptr;
        });
    FreeTagBuffer(out.GetRawTag());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int pick = data[0] % 5;
    const int version = 4 + (data[0] >> 3) % 8;
    const int codes[5] = {kTagDefineButton, kTagDefineButton2, kTagDefineButtonSound, kTagDefineEditText,
                          kTagDefineText2};
    const int code = codes[pick];
    const int length = static_cast<int>(size - 1);
    auto raw = ExactTagCopy(code, data + 1, size - 1);
    Symbols symbols;
    switch (pick) {
    case 0:
    case 1: FuzzButton(code, raw.get(), length, version, symbols); break;
    case 2: FuzzButtonSound(raw.get(), length, symbols); break;
    case 3:
        FuzzText<TagDefineEditText>(code, raw.get(), length, version, symbols,
                                    [](TagDefineEditText& out, CTextField& field, CSymbolListLookup& fonts) {
                                        return BuildEditTextTag(out, field, &fonts);
                                    });
        break;
    default:
        FuzzText<TagDefineText2>(code, raw.get(), length, version, symbols,
                                 [](TagDefineText2& out, CTextField& field, CSymbolListLookup& fonts) {
                                     return BuildStaticText(&out, kTagDefineText2, &field, &fonts, 2);
                                 });
        break;
    }
    return 0;
}
