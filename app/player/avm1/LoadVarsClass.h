// The LoadVars class: variables written to and read from URL-encoded text.
#pragma once

namespace rwplayer::avm1 {

class Machine;

void InstallLoadVarsClass(Machine& machine);

}  // namespace rwplayer::avm1
