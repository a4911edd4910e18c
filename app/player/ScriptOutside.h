// What a movie's scripts ask of the world outside the player. The player opens no network
// connection and no dialog of its own: each request goes to this interface, which by
// default refuses it (a dialog counts as cancelled). A host may log the requests or answer
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef REELPLAYER_API
#if defined(__GNUC__)
#define REELPLAYER_API __attribute__((visibility("default")))
#else
#define REELPLAYER_API
#endif
#endif

namespace rwplayer {

// A type filter of a file dialog, as the script gave it.
struct FileFilter {
    std::string description;
    std::string extension;
    std::string macType;
};

// A socket connection the host opened for a script (XMLSocket).
class REELPLAYER_API ScriptSocket {
public:
    virtual ~ScriptSocket() = default;
    virtual void Send(const std::vector<uint8_t>& bytes) = 0;
    // The bytes that arrived since the last call.
    virtual std::vector<uint8_t> Receive() = 0;
    // Whether the other end closed the connection.
    virtual bool PeerClosed() const = 0;
    // The script closes the connection.
    virtual void Close() = 0;
};

class REELPLAYER_API ScriptOutside {
public:
    virtual ~ScriptOutside() = default;
    // getURL into a browser window; variables (name, value) go with a GET or POST method.
    virtual void NavigateToUrl(const std::string& url, const std::string& target, const std::string& method,
                               const std::vector<std::pair<std::string, std::string>>& variables)
    {
        (void)url, (void)target, (void)method, (void)variables;
    }
    // An HTTP request a script made (a NetConnection's remoting calls), with its body as
    // sent: the answer's body, or none when the request failed.
    virtual std::optional<std::vector<uint8_t>> Fetch(const std::string& url, const std::string& method,
                                                      const std::string& mimeType, const std::vector<uint8_t>& body)
    {
        (void)url, (void)method, (void)mimeType, (void)body;
        return std::nullopt;
    }
    // A socket connection to host and port: the connection, or null when it is refused.
    virtual std::shared_ptr<ScriptSocket> ConnectSocket(const std::string& host, int port)
    {
        (void)host, (void)port;
        return nullptr;
    }
    // A file dialog: the names of the files chosen, or none when it is cancelled.
    virtual std::optional<std::vector<std::string>> ChooseFiles(const std::vector<FileFilter>& filters, bool multiple)
    {
        (void)filters, (void)multiple;
        return std::nullopt;
    }
};

}  // namespace rwplayer
