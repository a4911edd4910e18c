// Sample-rate conversion of interleaved 16-bit PCM through libsyn123.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct syn123_struct;

namespace rwsound {

class Resampler {
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False for a channel count other than 1 or 2 or rates the resampler refuses.
    bool Init(int channels, int inRate, int outRate);
    // Appends the resampled frames of `frames` input frames to `out`.
    void Process(const int16_t* in, size_t frames, std::vector<int16_t>& out);
    bool IsReady() const { return m_handle != nullptr; }

private:
    ::syn123_struct* m_handle = nullptr;
    int m_channels = 0;
    long m_inRate = 0;
    long m_outRate = 0;
    size_t m_maxIn = 0;
    std::vector<float> m_in;
    std::vector<float> m_out;
};

}  // namespace rwsound
