// The font codecs over arbitrary bytes: the first byte picks DefineFont, DefineFont2 or
// DefineFont3 and the movie version; the rest is split into a font body and a font-info
// body (DefineFontInfo or DefineFontInfo2) naming it. Each body is an exact-size copy so
// that any read past it is reported. The glyphs are decoded, written back as SHAPEs with
// the font's model as a DefineFont2 body, and that body is decoded again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTags.h"
#include "swf/codecs/FontCodec.h"

namespace {

// A raw tag (long header) in a block of its own.
struct RawBlock {
    std::unique_ptr<uint8_t[]> bytes;
    TagBase raw;
    RawBlock(int code, const uint8_t* body, size_t length) : bytes(std::make_unique<uint8_t[]>(length + 6))
    {
        const uint32_t head = static_cast<uint32_t>(code) << 6 | 0x3F;
        bytes[0] = static_cast<uint8_t>(head);
        bytes[1] = static_cast<uint8_t>(head >> 8);
        for (int i = 0; i < 4; ++i)
            bytes[2 + i] = static_cast<uint8_t>(length >> (8 * i));
        if (length)
            std::memcpy(bytes.get() + 6, body, length);
        raw.SetRaw(code, static_cast<int>(length), bytes.get(), 6);
    }
};

CFontTagBase* NewFontTag(int pick, const TagBase& raw)
{
    if (pick == 0)
        return new TagDefineFont(raw);
    if (pick == 1)
        return new TagDefineFont2(raw);
    return new TagDefineFont3(raw);
}

void RoundTrip(SWFMovieData::FontRecord* font, CFontTagBase* tag)
{
    std::vector<std::unique_ptr<SWFMovieData::CShape>> glyphs;
    tag->DecodeGlyphShapes(&glyphs);
    FontBody r;
    r.characterId = 1;
    r.flags = kFontWideCodes | kFontHasLayout;
    r.codes.assign(font->codes, font->codes + font->codeCount);
    if (font->advances != nullptr)
        r.advances.assign(font->advances, font->advances + font->codeCount);
    for (const auto& g : glyphs)
        r.glyphs.push_back(WriteGlyphShape(g->outline));
    const std::vector<uint8_t> body = WriteFontBody(r);
    RawBlock again(kTagDefineFont2, body.data(), body.size());
    auto* copy = new SWFMovieData::FontRecord();
    auto* tag2 = new TagDefineFont2(again.raw);
    tag2->ParseInto(copy, 6);
    glyphs.clear();
    tag2->DecodeGlyphShapes(&glyphs);
    delete copy;   // deletes tag2 with it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int pick = data[0] % 3;
    const int version = 4 + (data[0] >> 2) % 8;
    const bool info2 = (data[0] & 0x80) != 0;
    const size_t split = std::min<size_t>(data[1], size - 2);
    const uint8_t* fontBody = data + 2;
    const size_t fontLength = size - 2 - split;
    const uint8_t* infoBody = data + 2 + fontLength;

    static const int kCodes[3] = {kTagDefineFont, kTagDefineFont2, kTagDefineFont3};
    RawBlock fontRaw(kCodes[pick], fontBody, fontLength);
    RawBlock infoRaw(info2 ? kTagDefineFontInfo2 : kTagDefineFontInfo, infoBody, split);

    SWFMovieData::CMovie movie;
    movie.property = new SWFMovieData::CMovieProperty();
    auto* font = new SWFMovieData::FontRecord();
    CFontTagBase* tag = NewFontTag(pick, fontRaw.raw);
    tag->ParseInto(font, version);
    if (font->characterId > 0) {
        movie.property->symbols.resize(static_cast<size_t>(font->characterId), nullptr);
        movie.property->symbols[static_cast<size_t>(font->characterId) - 1] = font;
    }
    CFontInfTagBase* info = info2 ? static_cast<CFontInfTagBase*>(new TagDefineFontInfo2(infoRaw.raw))
                                  : static_cast<CFontInfTagBase*>(new TagDefineFontInfo(infoRaw.raw));
    info->ParseInto(&movie, nullptr, version);
    RoundTrip(font, tag);
    if (font->characterId <= 0)
        delete font;
    delete info;
    return 0;
}
