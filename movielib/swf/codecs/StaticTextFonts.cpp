// The font source the static-text writer uses. The character builder of a write offers
// its fonts here once it exists; a builder without one makes the writer stop at the first
// run, as for a font it cannot find.
#include "swf/codecs/StaticTextCodec.h"

CStaticTextFonts* StaticTextFontsOf(CCharacterBuilder* builder)
{
    (void)builder;
    return nullptr;
}
