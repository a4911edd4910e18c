// A video the timeline placed, as scripts see it: a Video object that answers its path and
// its placement's properties.
#pragma once

#include <memory>

#include "PlacedHost.h"

namespace rwplayer {

class VideoInstance : public PlacedHost {
public:
    // The object for a video character (null for other characters).
    static std::unique_ptr<VideoInstance> ForCharacter(ClipInstance& parent, int depth, uint16_t characterId);

    using PlacedHost::PlacedHost;

protected:
    avm1::Object* MakeScriptObject(avm1::Machine& machine) override;
    double Extent(bool width) override;
    void SetExtent(bool, double) override {}   // a video keeps the size of its stream
};

}  // namespace rwplayer
