// Parses arbitrary bytes into a model (through a temporary file: the export takes paths),
// then measures every character at its first and last frame and reads every font's
// characters, as the preview and the information pane do.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BoundBoxCalculator.h"
#include "Brimcast.h"
#include "FontPreview.h"
#include "SWFMovieData.h"
#include "SWFTags.h"
#include "WorkContext.h"

namespace {

std::string TempPath()
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/fuzz_engine_model_" + std::to_string(getpid()) + ".swf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = TempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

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
