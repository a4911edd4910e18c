// The tag-body decoders over arbitrary bytes: PlaceObject2/3, DefineText/DefineText2 (with
// one font in the symbol list) and DefineSprite (a nested timeline). The first byte picks
// the decoder and the movie version; the body is an exact-size copy so that any read past
// it is reported. Decoded placements and texts are written back through their writers and
// read again, so the writers see every model the readers can make.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzFont.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/io/BitStream.h"
#include "swf/codecs/StaticTextCodec.h"

namespace {

// The one font of the symbol list, for the text writer.
struct OneFont : CTextFonts {
    SWFMovieData::FontRecord* font;
    explicit OneFont(SWFMovieData::FontRecord* f) : font(f) {}
    SWFMovieData::FontRecord* GetFontSymbol(const std::string& family, int style, uint16_t* id) override
    {
        if (family != font->family || style != font->style)
            return nullptr;
        *id = 1;
        return font;
    }
    int MaxFontCodeCount() override { return font->codeCount; }
    int MaxGlyphWidth(int height) override { return height / 20 * 20 + 20; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int pick = data[0] % 5;
    const int version = 4 + (data[0] >> 3) % 8;
    const size_t bodyLength = size - 1;
    auto raw = std::make_unique<uint8_t[]>(bodyLength + 6);
    const int codes[5] = {26, 70, 11, 33, 39};
    const uint32_t head = static_cast<uint32_t>(codes[pick]) << 6 | 0x3F;
    raw[0] = static_cast<uint8_t>(head);
    raw[1] = static_cast<uint8_t>(head >> 8);
    for (int i = 0; i < 4; ++i)
        raw[2 + i] = static_cast<uint8_t>(bodyLength >> (8 * i));
    if (bodyLength)
        std::memcpy(raw.get() + 6, data + 1, bodyLength);
    TagBase rawTag;
    rawTag.SetRaw(codes[pick], static_cast<int>(bodyLength), raw.get(), 6);

    if (pick == 0) {
        TagPlaceObject2 tag(rawTag);
        tag.Decode(version, 0);
        // Written back (the tag gets a new raw block of its own) and decoded again.
        if (tag.BuildBody() == 1) {
            TagPlaceObject2 again(rawTag);
            again.SetRaw(26, tag.GetLength(), tag.GetRawTag(), tag.GetHeaderLength());
            again.Decode(version, 0);
        }
        if (tag.GetRawTag() != raw.get())
            FreeTagBuffer(tag.GetRawTag());
    } else if (pick == 1) {
        TagPlaceObject3 tag(rawTag);
        tag.Decode(version, 0);
    } else if (pick == 2 || pick == 3) {
        std::vector<SWFMovieData::CSymbol*> symbols;
        SWFMovieData::FontRecord* font = MakeFuzzFont();
        font->leading = static_cast<int16_t>(data[0] * 40);
        symbols.push_back(font);
        auto* field = new SWFMovieData::CTextField(nullptr);
        if (pick == 2) {
            auto* tag = new TagDefineText(rawTag);
            tag->ParseInto(field, &symbols, version);
        } else {
            auto* tag = new TagDefineText2(rawTag);
            tag->ParseInto(field, &symbols, version);
        }
        // Written back with the same font and read again.
        OneFont fonts(font);
        TagDefineText2 written;
        written.SetCharacterId(9);
        if (BuildStaticText(&written, 33, field, &fonts, 2) == 1 && written.GetRawTag() != nullptr) {
            TagDefineText2 again;
            again.SetRaw(33, written.GetLength(), written.GetRawTag(), written.GetHeaderLength());
            auto* reread = new SWFMovieData::CTextField(nullptr);
            again.ParseInto(reread, &symbols, 8);
            reread->definingTag = nullptr;
            delete reread;
        }
        FreeTagBuffer(written.GetRawTag());
        delete field;   // owns its defining tag
        delete font;
    } else {
        SWFMovieData::CMovie movie;
        movie.property = new SWFMovieData::CMovieProperty();
        auto* clip = new SWFMovieData::CMovieClip(nullptr);
        auto* tag = new TagDefineSprite(rawTag);
        std::vector<int> ids;
        std::vector<SWFMovieData::CSound*> sounds;
        std::vector<uint16_t*> slots;
        int supported = 1;
        tag->ParseInto(&movie, clip, &ids, &sounds, &slots, &supported, -1);
        for (SWFMovieData::CSound* s : sounds)
            delete s;
        delete clip;   // owns its defining tag
    }
    return 0;
}
