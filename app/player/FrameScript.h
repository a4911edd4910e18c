// The part of ActionScript 1/2 the player runs: play, stop, go to a frame or label, next and
// previous frame, on the timeline that owns the script. Everything else is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rwplayer {

struct PlayCommand { bool play; };
// play: go on playing or stop there; none keeps the clip as it is.
struct GotoFrameCommand { int frame; std::optional<bool> play; };   // 0-based
struct GotoLabelCommand { std::string label; std::optional<bool> play; };
struct StepFrameCommand { int delta; };               // +1 next, -1 previous (stops)

using TimelineCommand = std::variant<PlayCommand, GotoFrameCommand, GotoLabelCommand, StepFrameCommand>;

// The timeline commands of one action block, in order; at most maxSteps actions are read.
std::vector<TimelineCommand> ReadTimelineCommands(const std::vector<uint8_t>& actions, int& maxSteps);

}  // namespace rwplayer
