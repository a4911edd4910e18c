// The bitmap tags' reading side: the tag body goes to the picture codecs, which fill the
// picture symbol. Their writing side is WritePictureTag over the same symbol.
#include "PictureSymbol.h"
#include "SWFTags.h"

namespace {

rwmedia::PictureTagKind PictureKindOf(int code)
{
    switch (code) {
    case kTagDefineBits: return rwmedia::PictureTagKind::Bits;
    case kTagDefineBitsJPEG2: return rwmedia::PictureTagKind::BitsJpeg2;
    case kTagDefineBitsJPEG3: return rwmedia::PictureTagKind::BitsJpeg3;
    case kTagDefineBitsJPEG4: return rwmedia::PictureTagKind::BitsJpeg4;
    case kTagDefineBitsLossless: return rwmedia::PictureTagKind::BitsLossless;
    default: return rwmedia::PictureTagKind::BitsLossless2;
    }
}

rwmedia::ByteSpan BodyOf(const TagBase* tag)
{
    if (tag == nullptr || tag->GetRawTag() == nullptr || tag->GetLength() <= 0)
        return {};
    return rwmedia::ByteSpan(tag->GetBody(), static_cast<size_t>(tag->GetLength()));
}

}  // namespace

int CBitsTagBase::ParsePicture(SWFMovieData::CPicture* picture, const TagJpegTables* tables)
{
    ReadCharacterId();
    if (picture == nullptr)
        return 1;
    const rwmedia::PictureTagKind kind = PictureKindOf(GetCode());
    const rwmedia::ByteSpan jpegTables = kind == rwmedia::PictureTagKind::Bits ? BodyOf(tables) : rwmedia::ByteSpan();
    rwmedia::ReadPictureTag(kind, BodyOf(this), jpegTables, *picture);
    BindSymbol(picture);
    return 1;
}
