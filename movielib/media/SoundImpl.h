// The library's sound symbol and its waveform-peak container.
#pragma once

#include <cstdint>
#include <vector>

#include "SWFMovieData.h"

// Waveform peaks of a sound: per point and channel the smallest and largest sample.
class BRIMCAST_API CWaveData {
public:
    CWaveData(int pointCount, int channels, int sampleRate, int samplesPerPoint);
    virtual ~CWaveData();

    int pointCount = 0;
    int channels = 0;
    int sampleRate = 0;
    int samplesPerPoint = 0;
    std::vector<int16_t> peaks;   // pointCount x 2 values (minimum, maximum), zero to start
};

// A sound character (kind 4). Owns its data block, a std::malloc block that grows with
// std::realloc as stream blocks are appended.
class BRIMCAST_API CSoundImpl : public SWFMovieData::CSound {
public:
    explicit CSoundImpl(TagBase* definingTag = nullptr);
    ~CSoundImpl() override;

    // Appends bytes to the data block; false when memory runs out.
    bool AppendData(const unsigned char* bytes, int length);
    // Checks the sound's in-memory data and derives what can be known without decoding
    // it: false when there is no data or more than 2 channels.
    bool Analyse();

    int realSampleRate = 0;   // Hz
    int bitRate = 0;          // bits per second, 0 when unknown
    CWaveData* wave = nullptr;  // owned, null until peaks were computed
};
