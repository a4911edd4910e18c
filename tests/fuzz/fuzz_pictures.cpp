// Fuzz target of the picture decoders: the first byte picks the bitmap tag kind (and
// whether a colour-mapped source keeps its layout), the rest is the tag body. For DefineBits the body is split in two at the second byte's share, the
// first part serving as the JPEGTables body. Every readable picture is written back.
#include <cstddef>
#include <cstdint>

#include "PictureCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rwmedia;
    if (size < 2) return 0;
    const auto kind = PictureTagKind(data[0] % 5);
    const SourceLayout layout = data[0] / 5 % 2 != 0 ? SourceLayout::Dropped : SourceLayout::Kept;
    std::span<const uint8_t> body(data + 1, size - 1);
    std::span<const uint8_t> tables;
    if (kind == PictureTagKind::Bits) {
        const size_t split = body.size() * data[1] / 256;
        tables = body.subspan(1, split);
        body = body.subspan(1 + split);
    }
    PictureRaster picture;
    if (ReadPictureBody(kind, body, tables, picture, layout) != DecodeStatus::Empty && picture.pixels.size() <= (1u << 16)) {
        (void)WritePictureBody(kind, 1, picture, 50);
    }
    return 0;
}
