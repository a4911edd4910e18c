// The LoadVars class: variables written to and read from URL-encoded text; the loads
// scripts ask for (loadMovie, loadVariables, MovieClipLoader, LoadVars and XML load), which
// the player serves.
#pragma once

#include <string>

#include "Machine.h"

namespace rwplayer::avm1 {

void InstallLoadVarsClass(Machine& machine);
// The MovieClipLoader class (after AsBroadcaster).
void InstallMovieClipLoaderClass(Machine& machine);
// Sets the variables of "name=value&..." text on an object.
void DecodeFormText(Machine& machine, Object* into, const std::string& text);
// Asks the player to load url into a target: a level ("_level2", or a number), or a clip (its
// object or a path from the clip from). False when the target names nothing or the player
// refuses the request.
bool RequestClipLoad(Machine& machine, DisplayHost* from, const std::string& url, const Value& target,
                     LoadRequest::Kind kind, Object* listener);
// The onData LoadVars and XML have at first: the text read into the object by its method
// reader ("decode", "parseXML") and loaded set, then onLoad with whether there was a text.
NativeFunction DefaultOnData(const char* reader);
// The loading methods LoadVars and XML share (load, sendAndLoad, send, onData through
// reader, getBytesLoaded...).
void InstallLoadMethods(Machine& machine, Object* proto, const char* reader);
// Asks the player for a text (LoadVars and XML load): the object's onData gets it.
bool RequestTextLoad(Machine& machine, Object* into, const std::string& url);
// The variables of a timeline as getURL sends them with a method, in the order a for-in loop
// visits them (objects left out).
MachineHost::Variables TimelineVariables(Machine& machine, DisplayHost* timeline);

}  // namespace rwplayer::avm1
