// Exported functions of the movie library libBrimcast.so. Every function holds one
// process-wide lock for its whole run, so calls from several threads are serialised.
#pragma once

#include "BrimcastApi.h"

class CWorkContext;
class CWaveData;
namespace SWFMovieData {
class CMovie;
class CMovieClip;
class CMovieProperty;
class CSound;
class FontRecord;
}

extern "C" {

// Reads a movie file (FWS, CWS, or the movie at the end of a projector) into a new
// movie stored through out on every path; the caller releases it with DeleteMovie.
// keepData > 0 keeps the uncompressed file image in the movie; 0 decompiles action
// blocks while parsing and may ask the unsupported-features question; < 0 does neither.
// Answers 1 parsed, 0 the question was answered Cancel, -1 the file cannot be opened,
// -2 not a movie (or no memory for it). A cancellation through context leaves by a
// thrown CWorkCancel*.
BRIMCAST_API int ParseSWF(SWFMovieData::CMovie** out, const char* path, CWorkContext* context, int keepData);

// Reads only the header facts and the root timeline's first background colour into the
// caller's record. Answers 1, -1 or -2 as ParseSWF.
BRIMCAST_API int ParseSWFProperty(SWFMovieData::CMovieProperty* property, const char* path);

// Frees a movie returned by ParseSWF; null is ignored.
BRIMCAST_API void DeleteMovie(SWFMovieData::CMovie* movie);

// Writes the movie as a SWF file (compressed when its property says so). keepIds nonzero
// keeps the source character ids and copies unchanged source definitions; zero numbers
// every character from 1. A font list in the context serves this call only. Answers 1
// written, -1 when the file cannot be created or written (a file already at path keeps
// its bytes: it is replaced only by a complete new one).
BRIMCAST_API int BuildSWF(SWFMovieData::CMovie* movie, const char* path, CWorkContext* context, int keepIds);
// Writes one clip of the movie as the main timeline of a SWF file of its own. Answers 1
// or -1 as BuildSWF.
BRIMCAST_API int BuildScene(SWFMovieData::CMovie* movie, SWFMovieData::CMovieClip* clip, const char* path,
                            CWorkContext* context);
// Marks the symbols (marks[i] for the symbol at index i + 1, count entries) that writing the
// symbol at index (from 1) defines along with it: the symbol and everything it refers to,
// directly or through others (a text's fonts also by their family). Answers how many.
BRIMCAST_API int MarkSymbolsReached(SWFMovieData::CMovie* movie, int index, unsigned char* marks, int count);
// The widest step a written text gives a glyph of the font at a height (twips), the step of
// a glyph without an advance (20) at least. A DefineFont2/3 read without layout data first
// gets the advances a write estimates from its glyphs (which it keeps, as after a write).
BRIMCAST_API int WidestGlyphStep(SWFMovieData::FontRecord* font, int height);
// Copies the projector program (FlashPlayer.exe beside the library) to exePath and appends
// the SWF file with the projector trailer; a file already at exePath is replaced only by
// a complete projector. Answers 1 written, 0 failed.
BRIMCAST_API int PackSWF2EXE(const char* swfPath, const char* exePath);

// A new waveform-peak container for count points, or null when memory runs out.
BRIMCAST_API CWaveData* BuildWaveData(int count);
// A new sound symbol without a defining tag.
BRIMCAST_API SWFMovieData::CSound* CreateSoundIns();
// Deletes a sound symbol; null is ignored.
BRIMCAST_API void DeleteSoundIns(SWFMovieData::CSound* sound);

// The host's answer to a question of the library: 1 for OK, 0 for Cancel. stringId is
// the text's resource number (3000: unsupported features). With no callback set the
// answer is OK. The callback runs on the thread of the call while the library's lock is
// held: it must not wait for another thread that calls into the library.
typedef int (*BrimcastQuestionFn)(int stringId, const char* text, void* user);
BRIMCAST_API void SetQuestionCallback(BrimcastQuestionFn callback, void* user);

}  // extern "C"
