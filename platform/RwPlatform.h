// Stand-ins for the operating-system services of the libraries and the program:
// text conversion between code sets (TextCodeSet.h), the folder of a loaded module,
// and a thread-safe message queue that can receive posted work messages.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "TextCodeSet.h"
#include "WorkContext.h"

namespace rwplat {

// The folder (without trailing '/') of the module file that contains address.
std::string ModuleFolderOf(const void* address);

// A message posted to a CPostQueue.
struct PostedMessage {
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Thread-safe queue of posted messages; any thread posts, one thread takes them.
class CPostQueue : public CNotifyTarget {
public:
    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    bool TryTake(PostedMessage& out);
    // Waits up to timeoutMs milliseconds for a message.
    bool WaitTake(PostedMessage& out, int timeoutMs);
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<PostedMessage> m_queue;
};

}  // namespace rwplat
