/*
 * Converts block by block: 16-bit samples become floats, pass through one libsyn123 handle and
 * return rounded and clamped. Process does nothing until Init has made a handle, which keeps its
 * filter history so that successive calls continue one stream.
 */
#include "media/sound/Resampler.h"

#include <syn123.h>

#include <algorithm>
#include <cmath>

namespace rwsound {

Resampler::~Resampler()
{
    if (m_handle != nullptr)
        syn123_del(m_handle);
}

bool Resampler::Init(int channels, int inRate, int outRate)
{
    // Released before the arguments are checked, so a refused channel count or rate leaves Process
    // idle.
    if (m_handle != nullptr) {
        syn123_del(m_handle);
        m_handle = nullptr;
    }
    if (channels < 1 || channels > 2 || inRate <= 0 || outRate <= 0)
        return false;
    int err = 0;
    m_handle = syn123_new(outRate, channels, MPG123_ENC_FLOAT_32, 0, &err);
    if (m_handle == nullptr)
        return false;
    if (syn123_setup_resample(m_handle, inRate, outRate, channels, 0, 0) != SYN123_OK) {
        syn123_del(m_handle);
        m_handle = nullptr;
        return false;
    }
    m_channels = channels;
    m_inRate = inRate;
    m_outRate = outRate;
    m_maxIn = std::min<size_t>(syn123_resample_maxincount(inRate, outRate), 4096);
    return m_maxIn > 0;
}

void Resampler::Process(const int16_t* in, size_t frames, std::vector<int16_t>& out)
{
    if (m_handle == nullptr)
        return;
    while (frames > 0) {
        const size_t n = std::min(frames, m_maxIn);
        m_in.resize(n * size_t(m_channels));
        for (size_t i = 0; i < m_in.size(); ++i)
            m_in[i] = float(in[i]) / 32768.0f;
        // Room for the most frames that n can yield; only the `made` frames are appended.
        m_out.resize(syn123_resample_count(m_inRate, m_outRate, n) * size_t(m_channels));
        const size_t made = syn123_resample(m_handle, m_out.data(), m_in.data(), n);
        // A float of 1.0 gives 32768, which a bare cast would wrap to -32768; clamping yields
        // 32767.
        for (size_t i = 0; i < made * size_t(m_channels); ++i)
            out.push_back(int16_t(std::clamp(std::lround(m_out[i] * 32768.0f), -32768L, 32767L)));
        in += n * size_t(m_channels);
        frames -= n;
    }
}

}  // namespace rwsound
