// flash.external.ExternalInterface for a movie played without a container.
#pragma once

namespace rwplayer::avm1 {

class Machine;

// From version 8 on (before it there is no flash package).
void InstallExternalInterfaceClass(Machine& machine);

}  // namespace rwplayer::avm1
