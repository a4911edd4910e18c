// The flash package, which the code of version 8 and later sees, its geometry classes
// (flash.geom: Point, Rectangle, Matrix, ColorTransform) and flash.text.TextRenderer.
#pragma once

#include "Machine.h"

namespace rwplayer::avm1 {

// Makes _global.flash and flash.geom; the classes of other packages go into the same object.
void InstallGeometryClasses(Machine& machine);
// _global.flash whichever version's code asks (null before it is made).
Object* FlashPackage(Machine& machine);

}  // namespace rwplayer::avm1
