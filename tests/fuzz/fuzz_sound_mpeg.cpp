// The MP3 frame reader and the MPEG audio stream parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound/Mp3Source.h"
#include "media/sound/MpegAudioParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rwsound::Mp3Source source;
    if (source.OpenMemory(data, int64_t(size))) {
        const std::vector<uint8_t> frames = source.AudioFrames();
        rwsound::MpegAudioHeader h;
        rwsound::MpegStreamReader* reader = source.Reader();
        // The seek counts the frame length from four bytes before the position, where the header
        // just read begins: position 104 and length 417 lead to 517. At most 64 frames are walked.
        for (int i = 0; i < 64 && reader->FindFrame(h, 4096); ++i)
            reader->Seek(reader->Pos() - 4 + h.frameLength);
    }
    rwsound::MemoryByteReader bytes(data, size);
    rwsound::MpegAudioParser parser(bytes);
    if (parser.Init()) {
        parser.Seek(parser.DataStart());
        std::vector<uint8_t> frame;
        int frameSize = 0;
        int64_t duration = 0;
        while (parser.DataEnd() - parser.Pos() > 9) {
            const int64_t before = parser.Pos();
            // A failed call that still moved forward is followed by another try from the new
            // position; one that gained nothing ends the loop, which could otherwise spin for
            // ever.
            if (!parser.NextFrame(frameSize, duration)) {
                if (parser.Pos() <= before)
                    break;
                continue;
            }
            frame.resize(size_t(frameSize));
            if (parser.ReadFrameBytes(frame.data(), frame.size()) == 0)
                break;
        }
    }
    return 0;
}
