// What a script's Sound object knows of the sound it loaded (loadSound) or attached
// (attachSound): whether it is there, its length, and the plays started on it, timed by the
// player's clock. The loader fills it in and tells the object when plays end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rwplayer::avm1 {
class Machine;
class Object;
}  // namespace rwplayer::avm1

namespace rwplayer {

class SoundMixer;
struct PcmSound;

struct ScriptSound {
    // A start(offset, loops) in milliseconds of the player's clock and of the sound.
    struct Play {
        double startedMs = 0;
        double offsetMs = 0;
        int loops = 1;
    };
    // Plays allowed at once on one object (more starts are dropped).
    static constexpr size_t kMaxPlays = 32;

    bool known = false;           // a load was served or a sound attached: its figures read
    bool loaded = false;          // a sound is there to play
    int loadsWaiting = 0;         // loadSound calls not served yet; the last one counts
    bool streaming = false;       // the last loadSound's: it plays as soon as it is there
    double durationMs = 0;
    double bytes = 0;             // the file's size once loaded
    double positionMs = 0;        // where the last play stopped or ended
    std::vector<Play> plays;
    std::vector<Play> startsWaiting;   // starts given while a load waits
    // What is heard of its plays: the samples, through the player's mixer under a key of
    // this object's (none: the plays are only timed).
    std::shared_ptr<const PcmSound> pcm;
    SoundMixer* mixer = nullptr;
    uint32_t mixerKey = 0;

    // The play's position now, and whether it has played all its loops.
    double PositionOf(const Play& play, double nowMs) const;
    bool Ended(const Play& play, double nowMs) const;
    // Where the sound is now: its latest play's position, else where the last one stopped.
    double PositionNow(double nowMs) const;
    void Start(double nowMs, double offsetMs, int loops);
    void StopAll(double nowMs);
};

// The sound state of a Sound object (null for other objects).
std::shared_ptr<ScriptSound> ScriptSoundOf(avm1::Object* o);

// A loaded sound file: its length from its MPEG audio frames (0 when there are none), and
// the ID3 (version 2) text frames at its start, by frame id, in file order.
struct SoundFileInfo {
    double durationMs = 0;
    bool hasTag = false;
    std::vector<std::pair<std::string, std::string>> frames;
};
SoundFileInfo ReadSoundFileInfo(const std::vector<uint8_t>& bytes);

// The id3 object scripts read (without a prototype, as the Flash Player makes it): each
// frame under its id and, for the common ones, under the name the Flash Player gives it too
// (TIT2 songname, TPE1 artist, ...); COMM holds all comments, comment the last.
avm1::Object* MakeId3Object(avm1::Machine& m, const SoundFileInfo& info);

// Gives a Sound object its duration, position and id3 properties (read-only, read from its
// state) once a sound comes for it; an object that has its own duration and position, or
// its own id3, keeps them.
void ExposeSoundProperties(avm1::Machine& m, avm1::Object* sound, avm1::Object* id3);

}  // namespace rwplayer
