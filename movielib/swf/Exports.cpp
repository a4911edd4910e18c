// The exported functions of the movie library. Each holds one process-wide lock: the
// scratch buffer, the named registry and the font lists are shared by every call.
#include "Brimcast.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "SWFMovieData.h"
#include "WorkContext.h"
#include "media/SoundImpl.h"
#include "swf/ExportLock.h"
#include "swf/SWFFile.h"
#include "swf/codecs/WriterLookup.h"
#include "swf/writer/CharacterBuilder.h"

// The lock is built on the first call, and C++ makes that construction thread-safe. Being
// recursive, it lets a question callback, which runs while a parse holds it, call another export
// on the same thread.
std::recursive_mutex& BrimcastExportLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {

BrimcastQuestionFn g_questionCallback = nullptr;
void* g_questionUser = nullptr;

// The caller's font list, registered for one write and taken back after it.
class ScopedFontList {
public:
    // A null context, or one without a list, leaves m_list null, and then neither the constructor
    // nor the destructor touches the registry.
    explicit ScopedFontList(CWorkContext* context)
        : m_list(context != nullptr ? context->fontList : nullptr)
    {
        if (m_list != nullptr)
            CSingletonRegistry::RegisterFirst(m_list, kSystemFontListName);
    }
    ~ScopedFontList()
    {
        if (m_list != nullptr)
            CSingletonRegistry::Unregister(m_list, kSystemFontListName);
    }
    ScopedFontList(const ScopedFontList&) = delete;
    ScopedFontList& operator=(const ScopedFontList&) = delete;

private:
    static constexpr const char* kSystemFontListName = "CSystemFontList";
    void* m_list;
};

}  // namespace

// Takes no lock itself: the parse that asks already holds it. Without a callback the answer is 1,
// so the import goes on; otherwise a host answer of 7 becomes 1 and only 0 cancels.
int AskHostQuestion(int stringId, const char* text)
{
    if (g_questionCallback == nullptr)
        return 1;
    return g_questionCallback(stringId, text, g_questionUser) != 0 ? 1 : 0;
}

extern "C" {

int ParseSWF(SWFMovieData::CMovie** out, const char* path, CWorkContext* context, int keepData)
{
    ExportGuard guard;
    SWFMovieData::CMovie* movie = nullptr;
    try {
        movie = new SWFMovieData::CMovie();
    } catch (const std::bad_alloc&) {
        if (out)
            *out = nullptr;
        return -2;
    }
    // With nowhere to hand the movie (out null) it is read and dropped.
    if (out != nullptr)
        *out = movie;
    int result = -2;
    try {
        CSWFFile file;
        result = file.Parse(movie, path, context, keepData);
    } catch (const std::exception&) {
        // Out of memory (or a container limit) while reading: the movie keeps what was read.
        result = -2;
    } catch (...) {
        // With out set the caller already has the movie and must release it with DeleteMovie, even
        // after a failure; only a movie nobody received is deleted before the exception travels
        // on.
        if (out == nullptr)
            delete movie;
        throw;
    }
    if (out == nullptr)
        delete movie;
    return result;
}

int ParseSWFProperty(SWFMovieData::CMovieProperty* property, const char* path)
{
    ExportGuard guard;
    if (property == nullptr)
        return -1;
    try {
        CSWFFile file;
        return file.ReadProperty(property, path);
    } catch (const std::exception&) {
        return -2;
    }
}

void DeleteMovie(SWFMovieData::CMovie* movie)
{
    ExportGuard guard;
    delete movie;
}

int BuildSWF(SWFMovieData::CMovie* movie, const char* path, CWorkContext* context, int keepIds)
{
    ExportGuard guard;
    // Declared after the guard, so it is destroyed first and the list leaves the registry while
    // the lock is still held.
    ScopedFontList fonts(context);
    try {
        CSWFFile file;
        return file.Build(movie, path, context, keepIds);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int BuildScene(SWFMovieData::CMovie* movie, SWFMovieData::CMovieClip* clip, const char* path, CWorkContext* context)
{
    ExportGuard guard;
    ScopedFontList fonts(context);
    try {
        CSWFFile file;
        // The context serves here only for its font list; unlike Build, BuildScene is not given
        // it.
        return file.BuildScene(movie, clip, path);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Symbol n has its byte at marks[n - 1], and the answer counts only bytes that changed from 0.
// With count 3, marks {0, 1, 0} and symbols 1, 2 and 5 reached, it sets marks[0] and answers 1: 2
// was marked before and 5 is out of range.
int MarkSymbolsReached(SWFMovieData::CMovie* movie, int index, unsigned char* marks, int count)
{
    ExportGuard guard;
    if (movie == nullptr || movie->property == nullptr || marks == nullptr || count <= 0)
        return 0;
    try {
        CCharacterBuilder builder;
        builder.Begin(movie, 1);
        int reached = 0;
        for (int at : builder.SymbolsReachedFrom(index))
            if (at >= 1 && at <= count && marks[at - 1] == 0) {
                marks[at - 1] = 1;
                ++reached;
            }
        return reached;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int WidestGlyphStep(SWFMovieData::FontRecord* font, int height)
{
    ExportGuard guard;
    // The width for an advance of 0 is the floor: a null font, a font without codes, or memory
    // running out in ComputeFontMetrics all answer it.
    int widest = GlyphCellWidth(height, 0);
    if (font == nullptr)
        return widest;
    try {
        ComputeFontMetrics(font);
    } catch (const std::bad_alloc&) {
        return widest;
    }
    for (int i = 0; i < font->codeCount; ++i)
        widest = std::max(widest, GlyphCellWidth(height, GlyphAdvance(font, i)));
    return widest;
}

int PackSWF2EXE(const char* swfPath, const char* exePath)
{
    ExportGuard guard;
    try {
        return CSWFFile::PackProjector(swfPath, exePath);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

CWaveData* BuildWaveData(int count)
{
    ExportGuard guard;
    try {
        return new CWaveData(count, 0, 0, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        // A container limit throws length_error, which is not a bad_alloc, hence the second
        // handler.
        return nullptr;
    }
}

SWFMovieData::CSound* CreateSoundIns()
{
    ExportGuard guard;
    return new CSoundImpl(nullptr);
}

void DeleteSoundIns(SWFMovieData::CSound* sound)
{
    ExportGuard guard;
    delete sound;
}

void SetQuestionCallback(BrimcastQuestionFn callback, void* user)
{
    ExportGuard guard;
    // Both are set under the lock, so a parse on another thread never pairs the new callback with
    // the old user pointer.
    g_questionCallback = callback;
    g_questionUser = user;
}

}  // extern "C"
