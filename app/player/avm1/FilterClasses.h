// The bitmap filter classes of flash.filters: objects whose settings are kept natively and
// read and written through accessors that clamp them as the Flash Player does.
#pragma once

#include "Machine.h"

namespace rwplayer::avm1 {

// After the geometry classes (flash.geom.Point, which mapPoint gives).
void InstallFilterClasses(Machine& machine);

}  // namespace rwplayer::avm1
