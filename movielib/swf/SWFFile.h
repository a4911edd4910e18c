// The file object of one export call: reads a movie file (plain, compressed or inside a
// projector) into the model, or only its header facts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "SWFMovieData.h"
#include "SWFTypes.h"
#include "swf/io/BufManager.h"
#include "swf/writer/CharacterBuilder.h"

class CWorkContext;

// Trailer of a projector executable: the movie, then this magic and the movie's length.
constexpr uint32_t kProjectorMagic = 0xFA123456u;
// Largest uncompressed movie image the reader builds.
constexpr int64_t kMaxMovieImage = 0x3FFFFFF0;
// Resource number and text of the unsupported-features question.
constexpr int kUnsupportedQuestionId = 3000;
extern const char* const kUnsupportedQuestionText;


// Asks the host (through the callback set with SetQuestionCallback): 1 OK, 0 Cancel.
int AskHostQuestion(int stringId, const char* text);

class CSWFFile {
public:
    CSWFFile();
    ~CSWFFile();
    CSWFFile(const CSWFFile&) = delete;
    CSWFFile& operator=(const CSWFFile&) = delete;

    int Parse(SWFMovieData::CMovie* movie, const char* path, CWorkContext* context, int keepData);
    int ReadProperty(SWFMovieData::CMovieProperty* property, const char* path);
    // The uncompressed image (header included) of the movie in a file, plain, compressed or
    // inside a projector, for readers that walk its tags themselves. Answers 1, -1 (cannot
    // open) or -2 (no movie); on 1 the caller owns *image (FreeTagBuffer).
    static int ReadImage(const char* path, uint8_t** image, int* length);

    // The bytes of the movie in a file, the whole file or the movie a projector carries,
    // when its header facts read: 1, -1 (not a regular file, or a read error) or -2 (no
    // movie). Reads no more than the file's size.
    static int ReadMovieBytes(const char* path, std::vector<uint8_t>* bytes);
    // Writes the movie as a SWF file (keepIds keeps the source character ids); a file at
    // path is replaced only once the new one is complete. Answers 1, or -1 when the file
    // cannot be created or written (an existing file then keeps its bytes).
    int Build(SWFMovieData::CMovie* movie, const char* path, CWorkContext* context, int keepIds);
    // Writes one clip of the movie as the main timeline of a SWF file of its own, ids kept.
    int BuildScene(SWFMovieData::CMovie* movie, SWFMovieData::CMovieClip* clip, const char* path);
    // Copies the projector program beside the library to exePath and appends the movie and
    // its trailer, replacing a file at exePath only once complete. Answers 1, or 0 on any
    // failure (also when exePath names the movie or the program itself).
    static int PackProjector(const char* swfPath, const char* exePath);

    CCharacterBuilder m_builder;
    BufManager m_buffers{1};
    uint8_t m_header[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t* m_fileData = nullptr;
    int m_fileDataLength = 0;
    SWFRect m_frameRect;
    float m_frameRate = 0.0f;
    uint16_t m_frameCount = 0;

private:
    int AppendBackgroundTag(const SWFMovieData::CMovieProperty* property);
    // Definitions and the one ExportAssets tag of the symbols the movie exports by name.
    void WriteLeadingExports(SWFMovieData::CMovie* movie);
    // Header, header facts and every collected tag. Answers 1, 0 on a write error.
    int WriteFile(const SWFMovieData::CMovieProperty* property, int frameCount, FILE* out);
    // Steps shared by Parse and ReadProperty: open, find the movie, check the signature
    // and build the uncompressed image of at most limit bytes (*cut is set when the movie
    // has more). Answers 1, -1 or -2; the image is in m_fileData.
    int LoadImage(const char* path, uint8_t* compressed, int64_t limit = kMaxMovieImage, bool* cut = nullptr);
    // Reads the header facts after the 8 header bytes; leaves the stream at the first tag.
    void ReadHeaderFacts(class CSWFBitStream& stream, SWFMovieData::CMovieProperty* property);
};
