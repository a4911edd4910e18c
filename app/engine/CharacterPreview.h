// One-character movies: a small movie holding a single character of a parsed movie, placed
// with its top left corner at the stage origin on a stage of the character's size (a sound
// is started instead, a font shown as a text field of all its characters), for the player
// and for extraction as a movie file. The preview shares the source movie's symbols and
// never changes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SWFMovieData.h"

class CWorkContext;

// A movie file to show: its path and its stage size in twips (0 when unknown).
struct CShowMovieContext {
    std::string path;
    int width = 0;
    int height = 0;

    std::string GetPath() const { return path; }
};

// Builds and writes the preview movie of one character. Used once, on the caller's stack;
// the source movie must outlive it and must not change meanwhile.
class CCharacterEmitter {
public:
    CCharacterEmitter() = default;
    virtual ~CCharacterEmitter();
    CCharacterEmitter(const CCharacterEmitter&) = delete;
    CCharacterEmitter& operator=(const CCharacterEmitter&) = delete;

    // symbolIndex: the 1-based position of the character in the source's symbol list.
    void Prepare(int symbolIndex, const std::string& path, SWFMovieData::CMovie* source, CWorkContext* buildContext);
    // Adds the timeline the character's kind needs and writes the file. False, with no
    // file, for an empty slot, a kind that has no preview, a character that lacks what its
    // preview is made of (a shape or morph without its tag, a picture without pixels, a
    // video without stream data, a font without a font tag), or when writing fails.
    bool Emit();

    // The bounds the preview was sized to (valid after Emit).
    const SWFRect& Bounds() const { return m_bounds; }
    // The preview model (for inspection before the emitter is gone).
    const SWFMovieData::CMovie* Preview() const { return m_movie; }

    // Most frames a preview timeline gets (the SWF frame count is 16 bits).
    static constexpr int kMaxPreviewFrames = 0xFFFF;

private:
    SWFMovieData::CSymbol* Symbol() const;
    SWFMovieData::ElementRecord* MakePlacement(int index, const SWFRect& bounds) const;
    void AddMainTimeline(int index, const SWFRect& bounds, int lastFrame);
    void AddMorphTimeline(int index, const SWFRect& bounds, int lastFrame);
    void AddSoundTimeline(int index);
    int AddCreated(std::unique_ptr<SWFMovieData::CSymbol> symbol);
    std::unique_ptr<SWFMovieData::CShape> MakePictureShape(const SWFMovieData::CBitmapImage& bitmap) const;
    SWFMovieData::LayerRecord* AddLayer(int lastFrame);

    bool EmitShape(SWFMovieData::CSymbol& shape);
    bool EmitClip(SWFMovieData::CMovieClip& clip);
    bool EmitButton(SWFMovieData::CBtn& button);
    bool EmitText(SWFMovieData::CTextField& text);
    bool EmitSound(SWFMovieData::CSound& sound);
    bool EmitPicture(SWFMovieData::CPicture& picture);
    bool EmitVideo(SWFMovieData::CVideo& video);
    bool EmitMorph(SWFMovieData::CMorphShape& morph);
    bool EmitFont(SWFMovieData::FontRecord& font);
    bool EmitByKind(SWFMovieData::CSymbol& symbol);
    bool Write();

    SWFMovieData::CMovie* m_movie = nullptr;   // owned
    int m_symbolIndex = 0;
    std::string m_path;
    SWFRect m_bounds;
    std::vector<SWFMovieData::CSymbol*> m_created;   // owned, also in the preview's list
    CWorkContext* m_buildContext = nullptr;
    const SWFMovieData::CMovie* m_source = nullptr;
    size_t m_listSize = 0;   // the preview's symbols before writing (shared + created)
};

// Writes the preview movie of the character at symbolIndex to record's path, or, when it
// is empty, to a new temporary file "~decN.swf" (created exclusively, in folder, or in the
// temporary folder when folder is null) whose path goes into the record. Sets the record's
// stage size. False when nothing was written.
bool BuildCharacterPreview(int symbolIndex, SWFMovieData::CMovie* source, CWorkContext* buildContext,
                           CShowMovieContext& record, const char* folder = nullptr);

// Writes the sound to a new temporary file "~decN.mp3" (MP3 sounds) or "~decN.wav", in
// folder (null: the temporary folder), and answers its path, also when the sound could not
// be written into it; empty when no temporary file could be created.
std::string WriteSoundPreviewFile(SWFMovieData::CSound* sound, const char* folder = nullptr);

