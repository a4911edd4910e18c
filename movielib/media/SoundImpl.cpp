#include "media/SoundImpl.h"

#include <cstdlib>
#include <cstring>
#include <limits>

CWaveData::CWaveData(int count, int channelCount, int rate, int perPoint)
    : pointCount(count < 0 ? 0 : count), channels(channelCount), sampleRate(rate), samplesPerPoint(perPoint)
{
    peaks.assign(static_cast<size_t>(pointCount) * 2, 0);
}

CWaveData::~CWaveData() = default;

CSoundImpl::CSoundImpl(TagBase* definingTag) : SWFMovieData::CSound(definingTag)
{
    kind = 4;
}

CSoundImpl::~CSoundImpl()
{
    std::free(data);
    data = nullptr;
    dataLength = 0;
    delete wave;
}

bool CSoundImpl::AppendData(const unsigned char* bytes, int length)
{
    if (length <= 0 || bytes == nullptr)
        return true;
    if (dataLength > std::numeric_limits<int>::max() - length)
        return false;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(data, static_cast<size_t>(dataLength) + length));
    if (grown == nullptr)
        return false;
    std::memcpy(grown + dataLength, bytes, static_cast<size_t>(length));
    data = grown;
    dataLength += length;
    return true;
}

bool CSoundImpl::Analyse()
{
    if (data == nullptr || dataLength <= 0)
        return false;
    static const int kRates[4] = {5512, 11025, 22050, 44100};
    realSampleRate = kRates[rateCode & 3];
    return true;
}
