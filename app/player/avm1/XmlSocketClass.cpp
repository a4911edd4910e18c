/*
 * Carries zero-ended text messages between scripts and the connections the outside opens. Connect
 * records an entry, and Serve later reports on it through the script object's handlers. An entry
 * is retired by clearing its object, and the erase at the end of Serve then removes it. The script
 * methods installed at the bottom all forward to one shared XmlSockets, where Find ties a script
 * object to its entry.
 */
#include "XmlSocketClass.h"

#include <algorithm>

#include "Machine.h"

namespace rwplayer::avm1 {

// Callers pass a non-null object: a closed entry has a null one until Serve erases it, so a null
// argument would match that entry.
XmlSockets::Open* XmlSockets::Find(Object* socket)
{
    const auto it = std::find_if(m_open.begin(), m_open.end(), [&](const auto& o) { return o->object == socket; });
    return it == m_open.end() ? nullptr : it->get();
}

bool XmlSockets::Connect(Object* socket, const std::string& host, int port)
{
    // An object has one live connection at a time. Closed entries no longer match Find, so a
    // script may connect again right after close, but they count towards the limit until Serve
    // erases them.
    if (Find(socket) || m_open.size() >= kMaxSockets)
        return false;
    auto open = std::make_shared<Open>();
    open->object = socket;
    // A refused connection is still recorded, with a null socket, so that ServeOne can report
    // onConnect with false. Connect itself returns true in that case.
    open->socket = m_outside ? m_outside->ConnectSocket(host, port) : nullptr;
    m_open.push_back(std::move(open));
    return true;
}

void XmlSockets::Send(Object* socket, const std::string& text)
{
    Open* open = Find(socket);
    if (open == nullptr || open->socket == nullptr)
        return;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The zero byte marks the end of the message for the receiver: "hi" goes out as three bytes.
    bytes.push_back(0);
    open->socket->Send(bytes);
}

void XmlSockets::Close(Object* socket)
{
    if (Open* open = Find(socket)) {
        if (open->socket)
            open->socket->Close();
        open->object = nullptr;   // gone at the next Serve; no onClose for a close of its own
    }
}

bool XmlSockets::ServeOne(Machine& m, Open& open)
{
    if (open.object == nullptr)
        return false;
    Object* o = open.object;
    if (!open.connectHeard) {
        open.connectHeard = true;
        m.CallHandler(m.Get(o, "onConnect"), o, {Value(open.socket != nullptr)});
        if (open.socket == nullptr)
            return false;
    }
    // The onConnect handler may have called close, which clears the object.
    if (open.object == nullptr || open.socket == nullptr)
        return false;
    const std::vector<uint8_t> arrived = open.socket->Receive();
    for (uint8_t b : arrived) {
        if (b != 0) {
            open.partial += static_cast<char>(b);
            if (open.partial.size() > kMaxMessageBytes)
                open.partial.clear();
            continue;
        }
        // A message can be spread over several frames, as partial lives in the entry. It is
        // emptied before the handler runs, so the next message starts clean even if the handler
        // throws.
        const std::string message = std::move(open.partial);
        open.partial.clear();
        m.CallHandler(m.Get(o, "onData"), o, {Value(message)});
        if (open.object == nullptr)
            return false;   // closed by the handler
    }
    // Looked at after the received bytes are handed out, so messages read in this round are heard
    // before onClose.
    if (!open.socket->PeerClosed())
        return true;
    m.CallHandler(m.Get(o, "onClose"), o, {});
    return false;
}

void XmlSockets::Serve(Machine& m)
{
    // Handlers may connect other sockets: those are served from the next frame on.
    const std::vector<std::shared_ptr<Open>> serving = m_open;
    for (const std::shared_ptr<Open>& open : serving) {
        bool keep = false;
        try {
            // A handler that throws or is aborted leaves keep false, so its socket is dropped
            // while the others are still served.
            keep = ServeOne(m, *open);
        } catch (const ScriptAbort&) {
        } catch (const ScriptThrow&) {
        }
        if (!keep)
            open->object = nullptr;
    }
    std::erase_if(m_open, [](const auto& open) { return open->object == nullptr; });
}

void XmlSockets::MarkRoots(const std::function<void(Object*)>& mark) const
{
    for (const auto& open : m_open)
        mark(open->object);
}

// The methods hold sockets by reference, so it must outlive every script call made through them.
void InstallXmlSocketClass(Machine& m, XmlSockets& sockets)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "XMLSocket", constructor);
    // No host (or null) is the movie's own host, which for a movie from a file is this one.
    m.Method(proto, "connect", [&sockets](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        if (o == nullptr)
            return false;
        const std::string host = Arg(args, 0).IsNullish() ? "localhost" : m.ToString(args[0]);
        return sockets.Connect(o, host, m.ToInt(Arg(args, 1)));
    });
    m.Method(proto, "send", [&sockets](Machine& m, Value self, Args& args) -> Value {
        if (Object* o = self.AsObject())
            sockets.Send(o, m.ToString(Arg(args, 0)));
        return Value();
    });
    m.Method(proto, "close", [&sockets](Machine&, Value self, Args&) -> Value {
        if (Object* o = self.AsObject())
            sockets.Close(o);
        return Value();
    });
    // A message is XML unless the script takes its text.
    m.Method(proto, "onData", [](Machine& m, Value self, Args& args) -> Value {
        Args text{Arg(args, 0)};
        const Value xml = m.Construct(m.Get(m.global, "XML"), text);
        Args parsed{xml};
        m.CallMethod(self, "onXML", parsed);
        return Value();
    });
}

}  // namespace rwplayer::avm1
