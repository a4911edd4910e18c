// Parses arbitrary bytes into a model (through a temporary file: the export takes paths),
// then measures every character at its first and last frame and reads every font's
// characters, as the preview and the information pane do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BoundBoxCalculator.h"
#include "Brimcast.h"
#include "FontPreview.h"
#include "FuzzInputFile.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "WorkContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path;
    if (!fuzzsupport::WriteInputFile("fuzz_engine_model", data, size, path))
        return 0;

    CWorkContext context;
    SWFMovieData::CMovie* movie = nullptr;
    int result = 0;
    try {
        result = ParseSWF(&movie, path.c_str(), &context, 1);
    } catch (CWorkCancel* cancel) {
        cancel->Delete();
    }
    if (result == 1 && movie != nullptr && movie->property != nullptr) {
        for (SWFMovieData::CSymbol* symbol : movie->property->symbols) {
            if (symbol == nullptr)
                continue;
            CBoundBoxCalculator calculator(movie, symbol);
            calculator.GetBounds(1);
            calculator.GetBounds(-1);
            if (const auto* font = dynamic_cast<const CFontTagBase*>(symbol->definingTag))
                GetFontGlyphText(font);
        }
    }
    DeleteMovie(movie);
    return 0;
}
