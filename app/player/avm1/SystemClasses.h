// The objects of the player's environment as a standalone desktop player has it: System (its
// capabilities, security and IME), PrintJob with no printer, the context menu classes, and
// the classes of devices the player has none of (Camera, Microphone, Video, Accessibility).
#pragma once

#include <string>

#include "Machine.h"

namespace rwplayer::avm1 {

// The player's version as $version and System.capabilities.version give it.
extern const char* const kPlayerVersion;

void InstallSystemClasses(Machine& machine);

}  // namespace rwplayer::avm1
