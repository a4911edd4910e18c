// The levels of a sound envelope: points of {position in 44100 Hz samples, left level,
// right level}, levels 0..32768 for silence..full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "SWFMovieData.h"

namespace rwsound {

// The envelope's levels at a 44100 Hz position: the first point's before it, the last
// point's after it, linear between the two points around it; below 0 counts as 0.
inline void EnvelopeLevels(const std::vector<SoundEnvelopePoint>& points, int64_t position, int64_t& left,
                           int64_t& right)
{
    const SoundEnvelopePoint& first = points.front();
    const SoundEnvelopePoint& last = points.back();
    if (position <= int64_t(first.position)) {
        left = first.leftLevel;
        right = first.rightLevel;
        return;
    }
    if (position >= int64_t(last.position)) {
        left = last.leftLevel;
        right = last.rightLevel;
        return;
    }
    const auto after = std::upper_bound(points.begin(), points.end(), position,
                                        [](int64_t p, const SoundEnvelopePoint& e) { return p < int64_t(e.position); });
    const SoundEnvelopePoint& b = *after;
    const SoundEnvelopePoint& a = *(after - 1);
    const int64_t span = int64_t(b.position) - int64_t(a.position);
    if (span <= 0) {
        left = b.leftLevel;
        right = b.rightLevel;
        return;
    }
    const int64_t into = position - int64_t(a.position);
    left = std::max<int64_t>(0, a.leftLevel + (int64_t(b.leftLevel) - a.leftLevel) * into / span);
    right = std::max<int64_t>(0, a.rightLevel + (int64_t(b.rightLevel) - a.rightLevel) * into / span);
}

}  // namespace rwsound
