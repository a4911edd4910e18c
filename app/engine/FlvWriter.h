// Writes a video character in its native form as an FLV file: the FLV header, then one
// video tag per stored frame, flagged key or inter frame, under the stream's codec, with
// the frame's bytes as they stand in the movie (VP6 frames behind the crop byte FLV adds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UniqueFd.h"

// What the writer reads of a video's stream data, filled from the model by its caller.
struct FlvStreamFrame {
    const unsigned char* bytes = nullptr;  // not owned
    int byteCount = 0;
    bool present = false;                  // false where the frame did not occur
};

// Video codec ids, the same in DefineVideoStream and in FLV video tags.
enum class VideoCodec : int {
    kH263 = 2,
    kScreen = 3,
    kVp6 = 4,
    kVp6Alpha = 5,
    kScreen2 = 6,
};

struct FlvVideoStream {
    int frameCount = 0;                    // one more than the highest frame number seen
    std::vector<FlvStreamFrame> frames;    // indexed by frame number
    // H.263: frame numbers of key frames, ascending (the other codecs say it in each frame).
    std::vector<int> keyFrames;
    int codecId = static_cast<int>(VideoCodec::kH263);
    int width = 0;                         // the stream's picture, in pixels
    int height = 0;
};

// Whether a frame of the codec is a key frame, from the frame's own bytes (VP6: the frame
// header's type bit; screen video: every block carries data of its own, not rows or a
// dictionary of the last key frame). H.263 frames answer false: their key frames come from
// the stream's list.
bool IsKeyFrameData(int codecId, const unsigned char* bytes, int byteCount);

// The byte FLV puts in front of a VP6 frame: how many pixels of the coded picture (whole
// macroblocks, as the first key frame gives them) lie right of and below the stream's
// picture, 4 bits each. 0 when no key frame tells.
unsigned char Vp6CropByte(const FlvVideoStream& stream);

// Big-endian writers of 24 and 32 bits.
void PutBigEndian24(std::vector<unsigned char>& out, uint32_t value);
void PutBigEndian32(std::vector<unsigned char>& out, uint32_t value);

class CFlvWriter {
public:
    // Tags larger than this cannot carry their size in the 24-bit field.
    static constexpr uint32_t kMaxTagDataSize = 0xFFFFFF;

    // stream: null for a video without stream data. frameRate: frames per second,
    // above 0.01 and at most 120.
    CFlvWriter(const FlvVideoStream* stream, float frameRate);

    // Writes the whole file. False, with nothing created, for a video without stream data
    // or a frame rate out of range; false when the file cannot be created or a write
    // fails (a partial file may then stay). Frames too large for a tag are left out.
    bool Write(const std::string& path);

    bool IsKeyFrame(int frameNumber) const;

    // The bytes of one frame's tag (header, data and trailing previous-tag size); empty
    // when the frame gets no tag. Advances the tag count when it gives a tag.
    std::vector<unsigned char> MakeFrameTag(int frameNumber);
    // The 13 bytes in front of the first tag.
    static std::vector<unsigned char> MakeFileHeader();

private:
    bool WriteHeader(int fd);
    // False when the frame number is past the frame count; true otherwise, with a tag
    // written or not.
    bool WriteFrame(int fd, bool& failed);
    void Reset();

    const FlvVideoStream* m_stream = nullptr;
    float m_frameRate = 0.0f;
    int m_frameNumber = 0;
    int m_tagsWritten = 0;
    std::vector<bool> m_written;
    int m_cropByte = -1;                   // VP6: worked out on the first frame
};
