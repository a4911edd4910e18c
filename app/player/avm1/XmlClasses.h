// The XMLNode and XML classes.
#pragma once

namespace rwplayer::avm1 {

class Machine;

void InstallXmlClasses(Machine& machine);

}  // namespace rwplayer::avm1
