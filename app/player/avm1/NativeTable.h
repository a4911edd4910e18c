// The natives by number, as the Flash Player's own class set-up addresses them:
// ASnative(category, index), and ASSetNative / ASSetNativeAccessor, which put a run of them
// on an object under a list of names.
#pragma once

namespace rwplayer::avm1 {

class Machine;

// Installs ASnative, ASSetNative and ASSetNativeAccessor; after the core classes, whose
// methods the table hands out.
void InstallNativeTable(Machine& machine);

}  // namespace rwplayer::avm1
