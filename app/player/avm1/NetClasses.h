// The classes that reach past the movie: NetConnection (remoting calls, sent through the
// player's outside, which by default refuses them), NetStream (a video file beside the movie
// played for its events), LocalConnection (messages between the
// objects of the movies the player plays) and SharedObject (local data kept in memory for
// as long as the player plays the movie; nothing is written to disk).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "Amf0.h"
#include "ScriptOutside.h"

namespace rwplayer::avm1 {

class Machine;
class Object;

class NetServices {
public:
    // Bounds on what scripts may keep waiting or stored.
    static constexpr size_t kMaxWaiting = 1000;
    static constexpr size_t kMaxSharedObjects = 1000;

    void SetOutside(ScriptOutside* outside) { m_outside = outside; }
    // The file beside the movie an address names, or none.
    std::function<std::optional<std::filesystem::path>(const std::string& url)> localFile;
    // Sends the remoting calls made since the last time, then delivers the local messages
    // (at the start of a frame).
    void Serve(Machine& machine);
    void MarkRoots(const std::function<void(Object*)>& mark) const;

    // NetConnection: a call queued on a connection (false when too many wait).
    bool QueueCall(Object* connection);
    // LocalConnection: a name a receiver listens on (false when taken), and given up.
    bool Listen(const std::string& name, Object* receiver);
    void StopListening(Object* receiver);
    bool QueueMessage(Object* sender, const std::string& name, const std::string& method, AmfBytes arguments);
    // NetStream: a stream plays a file for so long (none: it is not found).
    bool Play(Object* stream, std::optional<double> durationMs);
    // SharedObject: the object of a name (made on first use), or null past the bound.
    Object* SharedObject(Machine& machine, const std::string& key, const std::function<Object*()>& make);

private:
    struct Message {
        Object* sender = nullptr;
        std::string name;
        std::string method;
        AmfBytes arguments;   // the count, then each value
        bool listenedWhenSent = false;
    };
    void SendCalls(Machine& machine, Object* connection);
    void Deliver(Machine& machine, const Message& message);
    struct Playing {
        Object* stream = nullptr;
        std::optional<double> durationMs;
        std::optional<double> startedMs;   // once it heard it started
    };
    // False once the stream is done with.
    bool ServeStream(Machine& machine, Playing& playing);

    ScriptOutside* m_outside = nullptr;
    std::vector<Object*> m_calling;                 // connections with calls waiting
    std::map<std::string, Object*> m_listening;     // by name, folded to lower case
    std::vector<Message> m_messages;
    std::map<std::string, Object*> m_shared;        // by path and name
    std::vector<Playing> m_playing;
};

void InstallNetClasses(Machine& machine, NetServices& services);
// A LocalConnection's name as its channel.
std::string ChannelName(const std::string& name);

}  // namespace rwplayer::avm1
