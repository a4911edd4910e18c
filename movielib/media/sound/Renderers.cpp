/*
 * Takes samples at the end of a graph while the filter runs and reports the end of the stream to
 * the graph once per run. The m_ended flag carries this: Run clears it and EndOfStream sets it,
 * both under m_endMutex. The grabber guards its callback pointer with a separate lock.
 */
#include "media/sound/Renderers.h"

namespace rwsound {

bool RendererBase::Run()
{
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_ended = false;
    return Filter::Run();
}

bool RendererBase::In::Receive(const MediaSample& sample)
{
    if (m_owner.GetState() != Filter::State::Running)
        return false;
    m_owner.Render(sample);
    return true;
}

void RendererBase::In::EndOfStream()
{
    {
        std::lock_guard<std::mutex> lock(m_owner.m_endMutex);
        if (m_owner.m_ended)
            return;
        m_owner.m_ended = true;
    }
    // Called after m_endMutex is released, so a graph that reaches Run from here does not
    // deadlock.
    if (FilterGraph* graph = m_owner.Graph())
        graph->NotifyEndOfStream(m_owner);
}

void Grabber::SetCallback(GrabberCallback* callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = callback;
}

bool Grabber::GetConnectedMediaType(MediaType& out) const
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    const Pin* pin = const_cast<Grabber*>(this)->GetPin(0);
    if (!pin->IsConnected())
        return false;
    out = pin->ConnectedType();
    return true;
}

bool Grabber::Accepts(const MediaType& type) const
{
    return type.IsPcmAudio() && (type.format.bitsPerSample == 8 || type.format.bitsPerSample == 16);
}

void Grabber::Render(const MediaSample& sample)
{
    // Held through both calls, so SetCallback waits for a delivery in progress; a callback must
    // not call SetCallback itself.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_callback == nullptr)
        return;
    // A sample without a time stamp counts as starting at 0.
    const double seconds = sample.hasTime ? double(sample.start) / 10000000.0 : 0.0;
    m_callback->OnBuffer(seconds, sample.Data(), sample.length);
    m_callback->OnSample(seconds, sample);
}

}  // namespace rwsound
