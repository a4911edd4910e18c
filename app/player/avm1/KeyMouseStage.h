// AsBroadcaster, Key, Mouse, Stage and Selection.
#pragma once

namespace rwplayer::avm1 {

class Machine;

// Sets up the broadcaster and the input and stage objects on a machine; the stage's size
// in pixels is what Stage.width and Stage.height answer.
void InstallKeyMouseStage(Machine& machine, double stageWidth, double stageHeight);

}  // namespace rwplayer::avm1
