// The stages of a PCM-to-MP3 conversion chain and the block they hand on. All stages of a
// chain share one ok flag: a stage that cannot go on clears it, and every stage does
// nothing once it is clear.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rwsound {

struct ChainBlock {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    int64_t timeMs = 0;   // advanced by the stage that consumes the block
};

class ChainStage {
public:
    explicit ChainStage(std::atomic<int>* ok) : m_ok(ok) {}
    virtual ~ChainStage() = default;
    ChainStage(const ChainStage&) = delete;
    ChainStage& operator=(const ChainStage&) = delete;

    // 1 when the block was taken, 0 when the chain has stopped.
    virtual int Process(ChainBlock& block) = 0;
    virtual int Flush() { return 1; }

    void SetNext(ChainStage* next) { m_next = next; }
    bool Ok() const { return m_ok != nullptr && m_ok->load() == 1; }

protected:
    void Fail()
    {
        if (m_ok != nullptr)
            m_ok->store(0);
    }

    ChainStage* m_next = nullptr;
    std::atomic<int>* m_ok;
};

// What a long operation needs of the caller's work context: progress and cancellation.
class WorkProgress {
public:
    virtual ~WorkProgress() = default;
    virtual int64_t Maximum() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetProgress(int64_t position) = 0;
    virtual bool IsCancelled() const = 0;
};

}  // namespace rwsound
