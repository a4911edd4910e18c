// The ends of a graph: the grabber, which hands every PCM sample to a callback, and the
// null renderer, which takes anything and discards it. Both report the end of their
// stream to the graph.
#pragma once

#include <mutex>

#include "media/sound/Graph.h"

namespace rwsound {

class GrabberCallback {
public:
    virtual ~GrabberCallback() = default;
    // Called on the delivering thread, under the grabber's callback lock.
    virtual void OnBuffer(double seconds, const uint8_t* data, size_t length) {}
    virtual void OnSample(double seconds, const MediaSample& sample) {}
};

class RendererBase : public Filter {
public:
    explicit RendererBase(std::string kind) : Filter(std::move(kind)), m_pin(*this) {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }
    bool IsRenderer() const override { return true; }
    bool Run() override;

protected:
    virtual bool Accepts(const MediaType& type) const = 0;
    virtual void Render(const MediaSample& sample) {}

private:
    class In : public InputPin {
    public:
        explicit In(RendererBase& owner) : InputPin(owner, "In"), m_owner(owner) {}
        bool CheckMediaType(const MediaType& type) const override { return m_owner.Accepts(type); }
        bool Receive(const MediaSample& sample) override;
        void EndOfStream() override;

    private:
        RendererBase& m_owner;
    };
    In m_pin;
    std::mutex m_endMutex;
    bool m_ended = false;
};

// Accepts PCM audio of 8 or 16 bits per sample only.
class Grabber : public RendererBase {
public:
    Grabber() : RendererBase("Grabber") {}
    // Null clears it; once this returns the old callback receives nothing more.
    void SetCallback(GrabberCallback* callback);
    // False while the input is not connected.
    bool GetConnectedMediaType(MediaType& out) const;

protected:
    bool Accepts(const MediaType& type) const override;
    void Render(const MediaSample& sample) override;

private:
    mutable std::mutex m_callbackMutex;
    GrabberCallback* m_callback = nullptr;
};

class NullRenderer : public RendererBase {
public:
    NullRenderer() : RendererBase("NullRender") {}

protected:
    bool Accepts(const MediaType&) const override { return true; }
};

}  // namespace rwsound
