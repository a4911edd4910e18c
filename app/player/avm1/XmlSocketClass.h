// The XMLSocket class: a connection the player's outside opens (or refuses) for a script,
// carrying messages that each end with a zero byte. What happens on it is heard at the
// start of the frames after: onConnect, onData for each message (by default parsed into
// onXML), onClose when the other end closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptOutside.h"

namespace rwplayer::avm1 {

class Machine;
class Object;

class XmlSockets {
public:
    static constexpr size_t kMaxSockets = 64;
    // A message still waiting for its zero byte is given up past this size.
    static constexpr size_t kMaxMessageBytes = 16u << 20;

    void SetOutside(ScriptOutside* outside) { m_outside = outside; }
    // Asks the outside for a connection, answered with onConnect at the next Serve.
    bool Connect(Object* socket, const std::string& host, int port);
    void Send(Object* socket, const std::string& text);
    void Close(Object* socket);
    // Tells each socket's object what happened on it.
    void Serve(Machine& machine);
    void MarkRoots(const std::function<void(Object*)>& mark) const;

private:
    struct Open {
        Object* object = nullptr;
        std::shared_ptr<ScriptSocket> socket;
        bool connectHeard = false;
        std::string partial;   // a message still waiting for its zero byte
    };
    Open* Find(Object* socket);
    // False when the socket is done with.
    bool ServeOne(Machine& machine, Open& open);

    ScriptOutside* m_outside = nullptr;
    std::vector<std::shared_ptr<Open>> m_open;   // kept apart, as handlers connect others
};

void InstallXmlSocketClass(Machine& machine, XmlSockets& sockets);

}  // namespace rwplayer::avm1
