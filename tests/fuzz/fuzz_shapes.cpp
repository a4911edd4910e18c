// The shape and morph-shape decoders over arbitrary bytes. The first byte picks the tag
// (DefineShape ... DefineShape4, DefineMorphShape, DefineMorphShape2); the body is an
// exact-size copy so that any read past it is reported. Every decoded model is written
// back through its writer and read again, so the writers and the bounds see every model
// the readers can make.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "SWFMovieData.h"
#include "FuzzTagCopy.h"
#include "SWFTags.h"
#include "swf/io/BitStream.h"

namespace {

constexpr int kCodes[6] = {kTagDefineShape, kTagDefineShape2, kTagDefineShape3, kTagDefineShape4,
                           kTagDefineMorphShape, kTagDefineMorphShape2};

template <typename TagBaseClass, typename Symbol>
void DecodeBuildDecode(int code, const uint8_t* body, size_t length)
{
    auto bytes = ExactTagCopy(code, body, length);
    TagBase raw;
    raw.SetRaw(code, static_cast<int>(length), bytes.get(), 6);
    auto* tag = dynamic_cast<TagBaseClass*>(CreateTagObject(raw));
    Symbol symbol(tag);
    tag->ParseInto(&symbol);

    // Written as the writer writes it: shapes as DefineShape3, morphs as DefineMorphShape.
    const int writeCode = code == kTagDefineMorphShape || code == kTagDefineMorphShape2 ? kTagDefineMorphShape
                                                                                       : kTagDefineShape3;
    TagBase none;
    none.SetRaw(writeCode, 0, nullptr, 0);
    std::unique_ptr<TagBaseClass> built(dynamic_cast<TagBaseClass*>(CreateTagObject(none)));
    built->SetCharacterId(tag->GetCharacterId());
    if (built->BuildFrom(&symbol) != 1 || built->GetRawTag() == nullptr)
        return;
    auto copy = ExactTagCopy(writeCode, built->GetBody(), static_cast<size_t>(built->GetLength()));
    FreeTagBuffer(built->GetRawTag());
    built->SetRaw(writeCode, built->GetLength(), copy.get(), 6);
    Symbol again(nullptr);
    built->ParseInto(&again);
    again.definingTag = nullptr;   // still owned by built
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int code = kCodes[data[0] % 6];
    if (code == kTagDefineMorphShape || code == kTagDefineMorphShape2)
        DecodeBuildDecode<CMorphShapeTagBase, SWFMovieData::CMorphShape>(code, data + 1, size - 1);
    else
        DecodeBuildDecode<CShapeTagBase, SWFMovieData::CShape>(code, data + 1, size - 1);
    return 0;
}
