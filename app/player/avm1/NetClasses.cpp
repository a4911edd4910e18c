/*
 * Gives scripts the NetConnection, NetStream, LocalConnection and SharedObject classes, and
 * carries out in NetServices what they ask for. A script's call, play or send checks its arguments
 * and queues an entry. NetServices::Serve later takes the queues and does the work: it starts and
 * ends streams, posts remoting calls, delivers messages and runs the scripts' handlers. What
 * belongs to one connection sits in its nativeData, found again through ConnectionOf and
 * ListenerOf; queues, listening names and shared objects sit in NetServices, which reports their
 * objects in MarkRoots.
 */
#include "NetClasses.h"

#include <algorithm>
#include <fstream>

#include "Machine.h"
#include "TextCodes.h"

namespace rwplayer::avm1 {

namespace {

// A remoting connection: its address, the headers every request carries and the calls
// waiting to go.
struct Connection {
    struct Header {
        std::string name;
        bool mustUnderstand = false;
        // AMF0 bytes, written when addHeader runs, so a later change to the script's value does
        // not alter the header.
        AmfBytes value;
    };
    struct Call {
        std::string method;
        std::string response;   // "/1", "/2"... where the answer is to go
        AmfBytes body;
        // Null when the script gave no responder object; AnswerCalls then drops the answer.
        Object* responder = nullptr;
    };
    std::string url;
    std::vector<Header> headers;
    std::vector<Call> calls;
    // Counts up with each call so that an answer can be matched to it.
    int nextResponse = 1;
};

// The class name is checked before the cast because nativeData has no type of its own; the
// constructor sets className and stores the Connection together. Other objects give null, on which
// the script methods return early.
std::shared_ptr<Connection> ConnectionOf(Object* o)
{
    if (o && o->superThis)
        o = o->superThis;   // called through super by a subclass
    return o && o->className == "NetConnection" ? std::static_pointer_cast<Connection>(o->nativeData) : nullptr;
}

// A LocalConnection's name while it listens.
struct Listener {
    std::string name;
};

std::shared_ptr<Listener> ListenerOf(Object* o)
{
    return o && o->className == "LocalConnection" ? std::static_pointer_cast<Listener>(o->nativeData) : nullptr;
}

// A class whose objects are made by new with a kind of their own.
Object* InstallClass(Machine& m, const char* name, const std::function<void(Machine&, Object*)>& setUp)
{
    Object* proto = m.NewObject();
    // The name is captured as a bare pointer, so it must live as long as the constructor does, as
    // the literals passed here do.
    Object* constructor = m.NewFunction(
        [setUp, name](Machine& m, Value self, Args&) -> Value {
            // Called without new, the constructor may get _global or no object as self; neither
            // may be turned into an object of this class.
            if (Object* o = self.AsObject(); o && o != m.global) {
                o->className = name;
                setUp(m, o);
            }
            return Value();
        },
        proto);
    m.SetHidden(m.global, name, constructor);
    return proto;
}

// Values written one after the other, after their count: the arguments of a call or a
// message. None when they outgrow the bound.
std::optional<AmfBytes> WrittenArguments(Machine& m, const Args& args, size_t from, bool asArray)
{
    Amf0Writer out(m);
    // This is the AMF0 marker of a strict array, which a remoting body starts with. A message goes
    // without it, because Deliver expects the count in the first bytes.
    if (asArray)
        out.WriteU8(0x0A);
    // The test keeps the unsigned subtraction from wrapping. call("add", r, 3, 4) has 4 arguments
    // and starts from 2, so the count is 2; call("add") has 1 and gives 0.
    out.WriteU32(static_cast<uint32_t>(args.size() > from ? args.size() - from : 0));
    for (size_t i = from; i < args.size(); ++i)
        if (!out.Write(args[i]))
            return std::nullopt;
    return std::move(out.bytes);
}

// The request a connection's waiting calls make: AMF0 remoting, version 0.
AmfBytes RemotingRequest(Machine& m, const Connection& c)
{
    // The order is fixed by the format: version, header count, headers, call count, calls. Each
    // value follows its length in bytes, which is known here because addHeader and call encoded
    // the values beforehand.
    Amf0Writer out(m);
    out.WriteU16(0);
    out.WriteU16(static_cast<uint16_t>(c.headers.size()));
    for (const Connection::Header& header : c.headers) {
        out.WriteName(header.name);
        out.WriteU8(header.mustUnderstand ? 1 : 0);
        out.WriteU32(static_cast<uint32_t>(header.value.size()));
        out.bytes.insert(out.bytes.end(), header.value.begin(), header.value.end());
    }
    out.WriteU16(static_cast<uint16_t>(c.calls.size()));
    for (const Connection::Call& call : c.calls) {
        out.WriteName(call.method);
        out.WriteName(call.response);
        out.WriteU32(static_cast<uint32_t>(call.body.size()));
        out.bytes.insert(out.bytes.end(), call.body.begin(), call.body.end());
    }
    return std::move(out.bytes);
}

void InstallNetConnection(Machine& m, NetServices& services)
{
    Object* proto = InstallClass(m, "NetConnection", [](Machine& m, Object* o) {
        o->nativeData = std::make_shared<Connection>();
        m.SetHidden(o, "isConnected", false);
    });
    // connect(null) connects to nothing, which counts as connected; an address is kept for
    // the calls, which go over HTTP without a lasting connection.
    m.Method(proto, "connect", [](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<Connection> c = ConnectionOf(self.AsObject());
        if (c == nullptr || args.empty())
            return false;
        // The properties and the handler belong to the object itself, not to the super reference
        // the method may be called through.
        Object* o = self.AsObject()->superThis ? self.AsObject()->superThis : self.AsObject();
        // Connecting again closes what was connected.
        if (!c->url.empty()) {
            // The handler runs before the Connection is replaced by a fresh one, which drops the
            // old headers and waiting calls and numbers the responses from 1 again.
            Object* status = m.NewObject();
            m.Set(status, "level", "status");
            m.Set(status, "code", "NetConnection.Connect.Closed");
            Args closed{Value(status)};
            m.CallMethod(Value(o), "onStatus", closed);
        }
        *c = Connection{};
        // An empty address stands for connect(null): call then does nothing, and the next connect
        // has nothing to close.
        c->url = args[0].IsNullish() ? "" : m.ToString(args[0]);
        m.SetHidden(o, "isConnected", args[0].IsNullish());
        m.SetHidden(o, "uri", args[0].IsNullish() ? Value(Null{}) : Value(c->url));
        return true;
    });
    m.Method(proto, "addHeader", [](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<Connection> c = ConnectionOf(self.AsObject());
        if (c == nullptr || args.empty())
            return Value();
        // A header without a value is sent with null; without mustUnderstand it keeps the
        // one it had.
        Amf0Writer value(m);
        // Encoded before the list is touched, so a value that cannot be written leaves an existing
        // header as it was.
        if (!value.Write(args.size() > 2 ? args[2] : Value(Null{})))
            return Value();
        const std::string name = m.ToString(args[0]);
        auto it = std::find_if(c->headers.begin(), c->headers.end(), [&](const auto& h) { return h.name == name; });
        if (it == c->headers.end()) {
            // The limit holds for new names; a header already in a full list can still be changed.
            if (c->headers.size() >= NetServices::kMaxWaiting)
                return Value();
            it = c->headers.insert(c->headers.end(), Connection::Header{name, false, {}});
        }
        if (args.size() > 1)
            it->mustUnderstand = m.ToBoolean(args[1]);
        it->value = std::move(value.bytes);
        return Value();
    });
    m.Method(proto, "call", [&services](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<Connection> c = ConnectionOf(self.AsObject());
        if (c == nullptr || args.empty() || c->url.empty())
            return Value();
        Object* o = self.AsObject()->superThis ? self.AsObject()->superThis : self.AsObject();
        // The arguments after the method and the responder. They are encoded before QueueCall, so
        // a call that does not fit leaves nothing in the queue.
        std::optional<AmfBytes> body = WrittenArguments(m, args, 2, true);
        if (!body || !services.QueueCall(o))
            return Value();
        // NetServices queues the connection, while the call itself waits in the Connection for
        // SendCalls. The first call gets "/1", so its answer is addressed to "/1/onResult" or
        // "/1/onStatus".
        c->calls.push_back({m.ToString(args[0]), "/" + std::to_string(c->nextResponse++), std::move(*body),
                            Arg(args, 1).AsObject()});
        return Value();
    });
    m.Method(proto, "close", [](Machine& m, Value self, Args&) -> Value {
        if (ConnectionOf(self.AsObject()))
            m.SetHidden(self.AsObject(), "isConnected", false);
        return Value();
    });
}

}  // namespace

// A connection's full name, without case: the movie's domain (a movie from a file is on
// "localhost") before a name that does not start with "_" or name its domain itself.
std::string ChannelName(const std::string& name)
{
    // Listen, QueueMessage and Deliver compare names in this form: "Chat" becomes
    // "localhost:chat", "_Chat" becomes "_chat" and "site:Chat" becomes "site:chat".
    const std::string lower = AsciiLower(name);
    return lower.starts_with('_') || lower.find(':') != std::string::npos ? lower : "localhost:" + lower;
}

namespace {

// The time an FLV file plays: its last tag's time stamp (none for a file that is no FLV).
std::optional<double> FlvDuration(const std::filesystem::path& path)
{
    // The whole file is read into memory, so larger ones are turned away first.
    constexpr uintmax_t kMaxBytes = 1u << 30;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d(static_cast<size_t>(size));
    // The size is tested before the signature bytes are looked at. An FLV header takes 9 bytes, so
    // u32(5) below also stays inside the data.
    if (!in.read(reinterpret_cast<char*>(d.data()), static_cast<std::streamsize>(d.size())) || d.size() < 9 ||
        d[0] != 'F' || d[1] != 'L' || d[2] != 'V')
        return std::nullopt;
    const auto u32 = [&](size_t i) { return uint32_t{d[i]} << 24 | uint32_t{d[i + 1]} << 16 | uint32_t{d[i + 2]} << 8 | d[i + 3]; };
    double last = 0;
    // Bytes 5 to 8 give the header's size, and a 4-byte tag size precedes the first tag: with a
    // header of 9, the first tag is at 13. The condition keeps the 11-byte tag header inside the
    // data, so a file cut short ends the walk with the time found so far.
    for (size_t i = static_cast<size_t>(u32(5)) + 4; i + 11 <= d.size();) {
        // The first byte is the tag's type; the mask leaves the 24-bit length of its data.
        const size_t length = u32(i) & 0xFFFFFF;
        // Bytes 4 to 6 hold the low 24 bits of the time in milliseconds and byte 7 the high 8: 00
        // 27 10 and then 01 give 0x01002710, or 16787216. The largest time is kept, so tags out of
        // order do not shorten the result.
        last = std::max(last, static_cast<double>((u32(i + 4) >> 8) | uint32_t{d[i + 7]} << 24));
        i += 11 + length + 4;
    }
    return last;
}

Object* StatusObject(Machine& m, const char* level, const char* code)
{
    Object* info = m.NewObject();
    m.Set(info, "code", code);
    m.Set(info, "level", level);
    return info;
}

void InstallNetStream(Machine& m, NetServices& services)
{
    // The set-up is empty because what a stream plays is kept in NetServices, by object.
    Object* proto = InstallClass(m, "NetStream", [](Machine&, Object*) {});
    m.Method(proto, "play", [&services](Machine& m, Value self, Args& args) -> Value {
        Object* o = self.AsObject();
        if (o == nullptr || o->className != "NetStream" || args.empty())
            return Value();
        // A file that is missing or is no FLV still goes to Play, without a duration, so that
        // ServeStream can report it to the stream's onStatus.
        const std::optional<std::filesystem::path> file =
            services.localFile ? services.localFile(m.ToString(args[0])) : std::nullopt;
        services.Play(o, file ? FlvDuration(*file) : std::nullopt);
        return Value();
    });
}

// Deliver looks the method up on the receiver itself, where a sent "close" would find
// LocalConnection's own method; send answers false for these names.
bool IsReservedMethod(const std::string& method)
{
    static const char* const kReserved[] = {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain"};
    return std::any_of(std::begin(kReserved), std::end(kReserved), [&](const char* r) { return method == r; });
}

void InstallLocalConnection(Machine& m, NetServices& services)
{
    Object* proto = InstallClass(m, "LocalConnection",
                                 [](Machine&, Object* o) { o->nativeData = std::make_shared<Listener>(); });
    m.Method(proto, "connect", [&services](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<Listener> l = ListenerOf(self.AsObject());
        // A name with a colon names another domain's connection, which no movie listens on.
        if (l == nullptr || !l->name.empty() || args.empty() || !args[0].IsString() || args[0].String().empty() ||
            args[0].String().find(':') != std::string::npos)
            return false;
        // The name is stored after Listen has succeeded, so a non-empty name means that the object
        // listens. A second connect fails until close clears it.
        if (!services.Listen(args[0].String(), self.AsObject()))
            return false;
        l->name = args[0].String();
        return true;
    });
    m.Method(proto, "close", [&services](Machine&, Value self, Args&) -> Value {
        if (const std::shared_ptr<Listener> l = ListenerOf(self.AsObject()); l && !l->name.empty()) {
            services.StopListening(self.AsObject());
            l->name.clear();
        }
        return Value();
    });
    m.Method(proto, "send", [&services](Machine& m, Value self, Args& args) -> Value {
        if (!ListenerOf(self.AsObject()) || args.size() < 2 || !args[0].IsString() || !args[1].IsString() ||
            args[0].String().empty() || args[1].String().empty() || IsReservedMethod(args[1].String()))
            return false;
        std::optional<AmfBytes> arguments = WrittenArguments(m, args, 2, false);
        // True means queued, not received: whether anything listened reaches the sender's onStatus
        // later. A full queue or arguments over the bound give false.
        return arguments && services.QueueMessage(self.AsObject(), args[0].String(), args[1].String(), *arguments);
    });
    // The same domain that ChannelName puts before a plain name.
    m.Method(proto, "domain", [](Machine&, Value, Args&) -> Value { return "localhost"; });
}

// What a SharedObject's data takes in its file: the header with its name, then each
// property of the data with its value.
AmfBytes SharedObjectFile(Machine& m, const std::string& name, Object* data)
{
    // The body is written on its own first, because the file's header states its length.
    Amf0Writer body(m, false);
    body.WriteU8('T'), body.WriteU8('C'), body.WriteU8('S'), body.WriteU8('O');
    body.WriteU16(4), body.WriteU32(0);
    body.WriteName(name);
    body.WriteU32(0);   // AMF0
    if (data) {
        for (const std::string& key : m.EnumerableNames(data)) {
            const Property* p = m.FindOwn(data, key);
            if (p == nullptr)
                continue;
            body.WriteName(key);
            // A property with a getter is written as an empty value; the getter is not run.
            if (!body.Write(p->getter ? Value() : p->value))
                break;
            body.WriteU8(0);
        }
    }
    Amf0Writer file(m);
    file.WriteU16(0x00BF);
    // The length counts what follows it, so the result is the body plus 6 bytes: 2 before the
    // length and 4 for the length itself.
    file.WriteU32(static_cast<uint32_t>(body.bytes.size()));
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    return std::move(file.bytes);
}

// Names of shared objects are outside input: these characters are refused in them.
bool ValidSharedObjectName(const std::string& name)
{
    return !name.empty() && name.size() <= 256 && name.find_first_of("~%&\\;:\"',<>?# ") == std::string::npos;
}

void InstallSharedObject(Machine& m, NetServices& services)
{
    Object* proto = m.NewObject();
    Object* constructor = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    m.SetHidden(m.global, "SharedObject", constructor);
    m.Method(constructor, "getLocal", [&services, proto](Machine& m, Value, Args& args) -> Value {
        const std::string name = m.ToString(Arg(args, 0));
        if (!ValidSharedObjectName(name))
            return Value(Null{});
        const std::string path = args.size() > 1 && !args[1].IsNullish() ? m.ToString(args[1]) : "";
        // The path is part of the key, so "scores" under "/a" and under "/b" are two objects,
        // while asking again for the same pair gives the same object with its data.
        Object* o = services.SharedObject(m, path + "\n" + name, [&]() {
            Object* made = m.NewObject(proto);
            made->className = "SharedObject";
            // Kept because getSize needs the name again to write the file's header.
            made->primitive = name;
            m.Set(made, "data", m.NewObject());
            return made;
        });
        return o ? Value(o) : Value(Null{});
    });
    m.Method(proto, "flush", [](Machine&, Value, Args&) -> Value { return true; });
    m.Method(proto, "getSize", [](Machine& m, Value self, Args&) -> Value {
        Object* o = self.AsObject();
        if (o == nullptr || o->className != "SharedObject")
            return Value();
        return static_cast<double>(SharedObjectFile(m, m.ToString(o->primitive), m.Get(o, "data").AsObject()).size());
    });
    m.Method(proto, "clear", [](Machine& m, Value self, Args&) -> Value {
        // The data object is emptied rather than replaced, so a reference that a script holds to
        // it still leads to the shared object's data.
        if (Object* data = m.GetMember(self, "data").AsObject())
            for (const std::string& key : m.EnumerableNames(data))
                m.Delete(data, key);
        return Value();
    });
    m.Method(proto, "close", [](Machine&, Value, Args&) -> Value { return Value(); });
}

}  // namespace

// A connection stands in the queue once, however many calls it has. One limit is on the
// connections, the other on the calls of a connection already queued. True only makes room: the
// caller must then add the call to the Connection.
bool NetServices::QueueCall(Object* connection)
{
    if (std::find(m_calling.begin(), m_calling.end(), connection) != m_calling.end()) {
        const std::shared_ptr<Connection> c = ConnectionOf(connection);
        return c && c->calls.size() < kMaxWaiting;
    }
    if (m_calling.size() >= kMaxWaiting)
        return false;
    m_calling.push_back(connection);
    return true;
}

bool NetServices::Listen(const std::string& name, Object* receiver)
{
    // emplace leaves an existing entry alone and reports false, so the first to take a name keeps
    // it. Case does not count: "Chat" and "chat" are the same name.
    return m_listening.size() < kMaxWaiting && m_listening.emplace(ChannelName(name), receiver).second;
}

void NetServices::StopListening(Object* receiver)
{
    std::erase_if(m_listening, [&](const auto& entry) { return entry.second == receiver; });
}

bool NetServices::QueueMessage(Object* sender, const std::string& name, const std::string& method, AmfBytes arguments)
{
    if (m_messages.size() >= kMaxWaiting)
        return false;
    // Whether anything listens is noted now, so that a receiver that connects after the send does
    // not get this message.
    m_messages.push_back({sender, name, method, std::move(arguments), m_listening.count(ChannelName(name)) > 0});
    return true;
}

Object* NetServices::SharedObject(Machine&, const std::string& key, const std::function<Object*()>& make)
{
    if (auto it = m_shared.find(key); it != m_shared.end())
        return it->second;
    // When the map is full, known keys are still found; a new one gets null, which getLocal passes
    // on to the script.
    if (m_shared.size() >= kMaxSharedObjects)
        return nullptr;
    // The right side of the assignment runs first, so if make() throws, no null entry is left
    // under the key.
    return m_shared[key] = make();
}

namespace {

// The answer to a request: after its headers, messages whose targets ("/1/onResult",
// "/2/onStatus") name the call and the responder's method that hears the value.
void AnswerCalls(Machine& m, const AmfBytes& answer, const std::vector<Connection::Call>& calls)
{
    // The answer is outside input, so each read can fail. The first failure ends the parsing;
    // handlers already called are not undone.
    Amf0Reader in(m, answer);
    if (!in.Skip(2))
        return;
    // Headers are read just to get past them: a name, the must-understand byte, a length and a
    // value.
    const std::optional<uint32_t> headers = in.Number(2);
    for (uint32_t i = 0; headers && i < *headers; ++i)
        if (!in.Name() || !in.Skip(1) || !in.Number(4) || !in.Read())
            return;
    const std::optional<uint32_t> messages = in.Number(2);
    for (uint32_t i = 0; messages && i < *messages; ++i) {
        const std::optional<std::string> target = in.Name();
        // The second name and the length are not used, since Read finds the end of the value by
        // itself.
        if (!target || !in.Name() || !in.Number(4))
            return;
        const std::optional<Value> value = in.Read();
        if (!value)
            return;
        const size_t slash = target->rfind('/');
        if (slash == std::string::npos)
            continue;
        // "/1/onResult" splits into "/1", which call stored as the response, and "onResult".
        const std::string response = target->substr(0, slash), method = target->substr(slash + 1);
        // No other method name is accepted, so the answer cannot choose freely what to call on the
        // responder.
        for (const Connection::Call& call : calls)
            if (call.response == response && call.responder && (method == "onResult" || method == "onStatus"))
                m.CallHandler(m.Get(call.responder, method), call.responder, {*value});
    }
}

}  // namespace

void NetServices::SendCalls(Machine& m, Object* connection)
{
    const std::shared_ptr<Connection> c = ConnectionOf(connection);
    if (c == nullptr || c->calls.empty())
        return;
    // Built first, as the next step moves the calls away. A handler that makes a call while the
    // answer is read then adds to an emptied list, which waits for a later Serve.
    const AmfBytes request = RemotingRequest(m, *c);
    const std::vector<Connection::Call> calls = std::move(c->calls);
    c->calls.clear();
    const std::string scheme = AsciiLower(c->url.substr(0, 5));
    if (m_outside == nullptr || (scheme != "http:" && scheme != "https"))
        return;
    // When the fetch gives nothing, the responders are not called; the connection's onStatus is,
    // without an argument.
    const std::optional<AmfBytes> answer = m_outside->Fetch(c->url, "POST", "application/x-amf", request);
    if (answer)
        AnswerCalls(m, *answer, calls);
    else
        m.CallHandler(m.Get(connection, "onStatus"), connection, {});
}

// A message reaches what listens on its name when it is delivered, if anything listened on it
// when it was sent. The sender hears how it went first.
void NetServices::Deliver(Machine& m, const Message& message)
{
    // Something must have listened at the send and must listen now; otherwise the sender hears
    // "error" and the message goes nowhere.
    const auto it = message.listenedWhenSent ? m_listening.find(ChannelName(message.name)) : m_listening.end();
    Object* status = m.NewObject();
    m.Set(status, "level", it == m_listening.end() ? "error" : "status");
    m.CallHandler(m.Get(message.sender, "onStatus"), message.sender, {Value(status)});
    if (it != m_listening.end()) {
        Object* receiver = it->second;
        Amf0Reader in(m, message.arguments, 4);
        // WrittenArguments puts the count in the first 4 bytes, highest first, even when there are
        // no arguments: 00 00 00 02 means two values, read from offset 4 on.
        const size_t count = (static_cast<size_t>(message.arguments[0]) << 24) | (message.arguments[1] << 16) |
                             (message.arguments[2] << 8) | message.arguments[3];
        Args args;
        for (size_t i = 0; i < count; ++i) {
            std::optional<Value> v = in.Read();
            if (!v)
                break;
            args.push_back(*v);
        }
        m.CallHandler(m.Get(receiver, message.method), receiver, std::move(args));
    }
}

bool NetServices::Play(Object* stream, std::optional<double> durationMs)
{
    // Playing again replaces the stream's entry, so the new one has no start time and reports its
    // start anew.
    std::erase_if(m_playing, [&](const Playing& p) { return p.stream == stream; });
    if (m_playing.size() >= kMaxWaiting)
        return false;
    m_playing.push_back({stream, durationMs, std::nullopt});
    return true;
}

// A stream that plays starts and fills its buffer at once, and when its time has passed,
// flushes its buffer, stops and empties it.
bool NetServices::ServeStream(Machine& m, Playing& playing)
{
    Object* o = playing.stream;
    const auto status = [&](const char* level, const char* code) {
        m.CallHandler(m.Get(o, "onStatus"), o, {Value(StatusObject(m, level, code))});
    };
    // The result tells Serve whether to keep the stream; one that was not found is reported once
    // and dropped.
    if (!playing.durationMs) {
        status("error", "NetStream.Play.StreamNotFound");
        return false;
    }
    const double now = m.Host().Timer();
    // The first round notes the start and returns, so even a duration of 0 ends in a later round.
    if (!playing.startedMs) {
        playing.startedMs = now;
        status("status", "NetStream.Play.Start");
        status("status", "NetStream.Buffer.Full");
        return true;
    }
    // Started at 1000 with a duration of 5000, a stream is kept until the timer reads 6000 or
    // more.
    if (now - *playing.startedMs < *playing.durationMs)
        return true;
    for (const char* code : {"NetStream.Buffer.Flush", "NetStream.Play.Stop", "NetStream.Buffer.Empty"})
        status("status", code);
    return false;
}

void NetServices::Serve(Machine& m)
{
    // Taken out before handlers run, because a handler can call play and change m_playing during
    // the loop; a stream added that way is first served in the next round.
    std::vector<Playing> playing = std::move(m_playing);
    m_playing.clear();
    for (Playing& p : playing) {
        bool keep = false;
        // Caught for each stream, so that a script error in one does not stop the rest. The stream
        // whose handler threw is not kept, as keep is still false.
        try {
            keep = ServeStream(m, p);
        } catch (const ScriptAbort&) {
        } catch (const ScriptThrow&) {
        }
        // If a handler played something else on the same stream, the new entry stands and this one
        // is dropped.
        if (keep && std::none_of(m_playing.begin(), m_playing.end(), [&](const Playing& q) { return q.stream == p.stream; }))
            m_playing.push_back(p);
    }
    // Taken after the streams, so calls and messages queued by their handlers still go out in this
    // round. What the handlers below queue waits for the next.
    const std::vector<Object*> calling = std::move(m_calling);
    m_calling.clear();
    const std::vector<Message> messages = std::move(m_messages);
    m_messages.clear();
    try {
        for (Object* connection : calling)
            SendCalls(m, connection);
        for (const Message& message : messages)
            Deliver(m, message);
    } catch (const ScriptAbort&) {
    } catch (const ScriptThrow&) {
    }
}

// These objects are still to be called or handed out, though scripts may hold no reference to them
// any more. A listening connection or a shared object therefore stays alive as long as its entry
// does.
void NetServices::MarkRoots(const std::function<void(Object*)>& mark) const
{
    for (Object* o : m_calling) {
        mark(o);
        // A responder may be known to its waiting call alone, so it is marked on its own.
        if (const std::shared_ptr<Connection> c = ConnectionOf(o))
            for (const Connection::Call& call : c->calls)
                mark(call.responder);
    }
    for (const auto& [name, o] : m_listening)
        mark(o);
    for (const Message& message : m_messages)
        mark(message.sender);
    for (const auto& [key, o] : m_shared)
        mark(o);
    for (const Playing& p : m_playing)
        mark(p.stream);
}

// The methods keep services by reference, so it must outlive their use by the machine.
void InstallNetClasses(Machine& m, NetServices& services)
{
    InstallNetConnection(m, services);
    InstallNetStream(m, services);
    InstallLocalConnection(m, services);
    InstallSharedObject(m, services);
}

}  // namespace rwplayer::avm1
