// The library's exported functions: one decompilation run per ReadAS call.
#include "Quillon.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "DecompileContext.h"
#include "SourceFormatter.h"

using quillon::CDecompileContext;
using quillon::CDecompileRun;

namespace {

char* CopyResult(const char* text, size_t length) {
    // The zeros of calloc terminate the copy, so an empty result still gives a block of ten zero
    // bytes and not null.
    char* block = static_cast<char*>(std::calloc(length + 10, 1));
    if (!block) return nullptr;
    if (length) std::memcpy(block, text, length);
    return block;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) char* ReadAS(const unsigned char* data, int length, int kind,
                                                              int swfVersion, int outMode) {
    // A null pointer or negative length becomes empty input that still runs through the whole
    // function, so the caller gets a text to release.
    if (!data || length < 0) length = 0;
    std::string result;
    {
        // The context works on the run, so the run is declared first and destroyed last. The
        // result string stands outside the block because it must outlast both.
        CDecompileRun run(length > 0 ? data : nullptr, length, outMode == kActionListing);
        CDecompileContext context(run, length > 0 ? data : nullptr, length, swfVersion, 0);

        switch (kind) {
            case kButtonCondActions: context.DecompileButtonCondActions(); break;
            case kClipActions: context.DecompileClipActions(); break;
            default: context.DecompileActionRecords(); break;
        }

        // Loop marks are resolved on the finished source as a whole, and before formatting, so
        // neither source output sees an unresolved text.
        if (!run.loopLabels.empty() || context.m_source.Str().find(CDecompileRun::kLoopMark) != std::string::npos) {
            const std::string text = run.ResolveLoopMarks(context.m_source.Str());
            context.m_source.Truncate(0);
            context.m_source.Append(text);
        }
        if (outMode == kFormattedSource) {
            result = SourceFormatter::Format(context.m_source.Str(), 1, 1, 1, 2);
            // Callers read a C string, so anything after a first NUL would be lost to them anyway.
            size_t nul = result.find('\0');
            if (nul != std::string::npos) result.resize(nul);
        } else if (outMode == kActionListing) {
            result = context.m_listing.Text();
        } else {
            result = context.m_source.Text();
        }
    }
    return CopyResult(result.data(), result.size());
}

extern "C" __attribute__((visibility("default"))) void FreeAS(char* text) { std::free(text); }
