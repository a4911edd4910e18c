/*
 * Connects filters into a streaming graph, runs it, and lends out the sample buffers that travel
 * through it. Connecting settles a media type between an output and an input pin, putting
 * transform filters between them when the two share none. Run counts the connected renderers and
 * starts the filters; samples and the end of the stream then pass from pin to pin until the last
 * renderer reports, or an error does. That outcome is a single result guarded by the graph's
 * mutex, and the first one recorded stands until the next Run. StreamToEnd drives the sources on
 * the caller's thread, while WaitForCompletion waits for a result.
 */
#include "media/sound/Graph.h"

#include <algorithm>

#include "media/sound/Renderers.h"

namespace rwsound {

bool MediaType::operator==(const MediaType& o) const
{
    if (major != o.major || sub != o.sub)
        return false;
    // Stream types carry no wave format to compare, so major and sub type decide alone.
    if (major == MajorType::Stream)
        return true;
    return format.formatTag == o.format.formatTag && format.channels == o.format.channels &&
           format.sampleRate == o.format.sampleRate && format.avgBytesPerSec == o.format.avgBytesPerSec &&
           format.blockAlign == o.format.blockAlign && format.bitsPerSample == o.format.bitsPerSample;
}

// Both values are raised to at least 1, since a count of 0 would make GetBuffer wait forever.
// Samples still out keep their old size; the deleter in GetBuffer sees the mismatch and frees them
// instead of pooling them.
void SampleAllocator::SetProperties(int count, size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = std::max(1, count);
    m_size = std::max<size_t>(1, size);
    m_pool.clear();
}

size_t SampleAllocator::BufferSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}

void SampleAllocator::Commit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_committed = true;
}

// Wakes threads blocked in GetBuffer, which then return null. Samples still out stay valid and are
// freed on release.
void SampleAllocator::Decommit()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_committed = false;
        m_pool.clear();
    }
    m_free.notify_all();
}

// Blocks while the allocator is committed and all its samples are out. With a count of 2, a third
// caller waits until one release takes m_outstanding from 2 to 1. Null means decommitted, so
// callers must check for it.
std::shared_ptr<MediaSample> SampleAllocator::GetBuffer()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_free.wait(lock, [this] { return !m_committed || m_outstanding < m_count; });
    if (!m_committed)
        return nullptr;
    std::unique_ptr<MediaSample> sample;
    if (!m_pool.empty()) {
        sample = std::move(m_pool.back());
        m_pool.pop_back();
    } else {
        sample = std::make_unique<MediaSample>();
    }
    // Only a new sample gets its buffer allocated here; a pooled one keeps its old bytes, so only
    // its first `length` bytes mean anything.
    if (sample->buffer.size() != m_size)
        sample->buffer.assign(m_size, 0);
    sample->length = 0;
    ++m_outstanding;
    // A sample may outlive the allocator. Its deleter then finds the weak reference expired and
    // frees the sample without touching the allocator's members.
    std::weak_ptr<bool> alive = m_alive;
    return std::shared_ptr<MediaSample>(sample.release(), [this, alive](MediaSample* s) {
        std::unique_ptr<MediaSample> owned(s);
        if (alive.expired())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_outstanding;
            if (m_committed && owned->buffer.size() == m_size)
                m_pool.push_back(std::move(owned));
        }
        m_free.notify_one();
    });
}

// False when the pin is unconnected or the peer refuses the sample. The cast holds because
// ConnectDirect pairs an output only with an input.
bool OutputPin::Deliver(const MediaSample& sample)
{
    InputPin* peer = static_cast<InputPin*>(m_peer);
    return peer != nullptr && peer->Receive(sample);
}

void OutputPin::DeliverEndOfStream()
{
    if (InputPin* peer = static_cast<InputPin*>(m_peer))
        peer->EndOfStream();
}

bool Filter::StreamsOnCaller() const
{
    return m_graph != nullptr && m_graph->StreamsOnCaller();
}

bool Filter::KeepGoing() const
{
    return m_graph == nullptr || m_graph->KeepGoing();
}

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph()
{
    Stop();
    // Downstream filters go first: nothing upstream may deliver into a destroyed pin.
    while (!m_filters.empty())
        m_filters.pop_back();
}

Filter* FilterGraph::AddFilter(std::unique_ptr<Filter> filter, const std::string& name)
{
    if (!filter)
        return nullptr;
    filter->m_graph = this;
    filter->m_name = name;
    m_order.push_back(filter.get());
    m_filters.push_back(std::move(filter));
    return m_order.back();
}

// Destroys the filter, so the caller's pointer is dead afterwards. Both ends of each connection
// are undone first, because the neighbour holds a plain pointer to the pin that is about to go.
void FilterGraph::RemoveFilter(Filter* filter)
{
    for (int i = 0; i < filter->PinCount(); ++i) {
        Pin* pin = filter->GetPin(i);
        if (pin != nullptr && pin->m_peer != nullptr) {
            pin->m_peer->BreakConnect();
            pin->m_peer->m_peer = nullptr;
            pin->BreakConnect();
            pin->m_peer = nullptr;
        }
    }
    m_order.erase(std::remove(m_order.begin(), m_order.end(), filter), m_order.end());
    m_filters.erase(std::remove_if(m_filters.begin(), m_filters.end(), [filter](const auto& f) { return f.get() == filter; }),
                    m_filters.end());
}

// Tries the output's types in the order it offers them and settles on the first that both pins
// accept and can complete. A failed attempt is undone before the next type is tried.
bool FilterGraph::ConnectDirect(Pin& output, Pin& input)
{
    if (output.Dir() != Pin::Direction::Output || input.Dir() != Pin::Direction::Input || output.IsConnected() ||
        input.IsConnected() || &output.Owner() == &input.Owner())
        return false;
    MediaType type;
    for (int i = 0; output.GetMediaType(i, type); ++i) {
        if (!output.CheckMediaType(type) || !input.CheckMediaType(type))
            continue;
        // Peers and types are set before CompleteConnect, so both pins can consult them there. The
        // input completes first.
        output.m_peer = &input;
        input.m_peer = &output;
        output.m_type = type;
        input.m_type = type;
        if (input.CompleteConnect(output) && output.CompleteConnect(input))
            return true;
        input.BreakConnect();
        output.BreakConnect();
        output.m_peer = nullptr;
        input.m_peer = nullptr;
    }
    return false;
}

// Depth is the number of transforms that may still be inserted. From 2, a first transform tries
// the input directly, then through a second one, which gets depth 0 and can only connect directly.
bool FilterGraph::ConnectThrough(Pin& output, Pin& input, int depth)
{
    if (ConnectDirect(output, input))
        return true;
    if (depth == 0)
        return false;
    MediaType type;
    for (int i = 0; output.GetMediaType(i, type); ++i) {
        for (const TransformFactory& make : m_transforms) {
            std::unique_ptr<Filter> made = make(type);
            if (!made)
                continue;
            Filter* middle = AddFilter(std::move(made));
            const std::vector<Pin*> ins = FreePins(*middle, Pin::Direction::Input);
            bool done = false;
            if (!ins.empty() && ConnectDirect(output, *ins.front())) {
                for (Pin* out : FreePins(*middle, Pin::Direction::Output)) {
                    if (ConnectThrough(*out, input, depth - 1)) {
                        done = true;
                        break;
                    }
                }
            }
            if (done)
                return true;
            // Also frees `output` again, so that the next factory can try it.
            RemoveFilter(middle);
        }
    }
    return false;
}

bool FilterGraph::Connect(Pin& output, Pin& input)
{
    return ConnectThrough(output, input, 2);
}

// Repeats passes over the remaining filters, taking those whose connected outputs all lead to
// filters already taken. For source, decoder and renderer added in that order, the passes take
// renderer, decoder, then source.
std::vector<Filter*> FilterGraph::DownstreamFirst() const
{
    // A filter comes after every filter its output pins deliver to.
    std::vector<Filter*> order;
    std::vector<Filter*> left = m_order;
    while (!left.empty()) {
        const size_t before = left.size();
        for (auto it = left.begin(); it != left.end();) {
            bool ready = true;
            for (int i = 0; i < (*it)->PinCount() && ready; ++i) {
                const Pin* pin = (*it)->GetPin(i);
                if (pin != nullptr && pin->Dir() == Pin::Direction::Output && pin->Peer() != nullptr)
                    ready = std::find(order.begin(), order.end(), &pin->Peer()->Owner()) != order.end();
            }
            if (ready) {
                order.push_back(*it);
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        if (left.size() == before) {   // a cycle cannot be made by Connect; keep the rest in order
            order.insert(order.end(), left.begin(), left.end());
            break;
        }
    }
    return order;
}

// Returns true at once when already running, and false when no renderer is connected or a filter
// fails to start.
bool FilterGraph::Run()
{
    const std::vector<Filter*> order = DownstreamFirst();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            return true;
        m_result = GraphEvent::None;
        // Counted before any filter starts, because a streaming thread may report its end before
        // this method returns.
        m_renderersRunning = 0;
        for (Filter* f : order) {
            const Pin* in = f->PinCount() > 0 ? f->GetPin(0) : nullptr;
            m_renderersRunning += f->IsRenderer() && in != nullptr && in->IsConnected() ? 1 : 0;
        }
        if (m_renderersRunning == 0)
            return false;   // nothing could ever report the end of the stream
        // Set before the filters start, since Stop does nothing while it is clear and must work
        // when a start fails below.
        m_running = true;
    }
    // Downstream filters start first, so that nothing is delivered to a stopped filter.
    for (Filter* f : order) {
        if (!f->Run()) {
            Stop();
            return false;
        }
    }
    return true;
}

void FilterGraph::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        // The lock is released before the filters stop: a filter thread reporting its end or an
        // error needs the same mutex.
        m_running = false;
    }
    // Sources stop first, so that their threads no longer deliver downstream.
    const std::vector<Filter*> order = DownstreamFirst();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->Stop();
}

// Expects a graph that Run has started. Filters stream in turn, upstream first, and the graph is
// stopped before the result is returned.
GraphEvent FilterGraph::StreamToEnd(const std::function<bool()>& keepGoing)
{
    bool stopped = false;
    // Latches the first refusal: once keepGoing returns false, `stopped` stays true and the caller
    // is not asked again.
    m_keepGoing = [&] { return !stopped && !(stopped = !keepGoing()); };
    const std::vector<Filter*> order = DownstreamFirst();
    for (auto it = order.rbegin(); it != order.rend() && KeepGoing(); ++it)
        (*it)->StreamOnCaller();
    // The function refers to locals of this call and must not outlive it.
    m_keepGoing = nullptr;
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    // No result by now means that the caller stopped the run or that the stream broke off without
    // reaching every renderer. A result already recorded wins over a later stop.
    if (m_result == GraphEvent::None)
        m_result = stopped ? GraphEvent::UserAbort : GraphEvent::ErrorAbort;
    return m_result;
}

// Returns None on timeout. A recorded result stays, so later calls return at once until Run resets
// it.
GraphEvent FilterGraph::WaitForCompletion(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_event.wait_for(lock, timeout, [this] { return m_result != GraphEvent::None; });
    return m_result;
}

bool FilterGraph::Duration(int64_t& out) const
{
    for (Filter* f : m_order) {
        if (f->Duration(out))
            return true;
    }
    return false;
}

void FilterGraph::NotifyEndOfStream(Filter& renderer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With two renderers, the first report takes the count from 2 to 1 and returns; the second
        // reaches 0 and completes the run. Reports after a result are ignored.
        if (m_result != GraphEvent::None || --m_renderersRunning > 0)
            return;
        m_result = GraphEvent::Complete;
    }
    m_event.notify_all();
}

void FilterGraph::NotifyError()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_result != GraphEvent::None)
            return;
        m_result = GraphEvent::ErrorAbort;
    }
    m_event.notify_all();
}

std::vector<Pin*> FreePins(Filter& filter, Pin::Direction direction)
{
    std::vector<Pin*> pins;
    for (int i = 0; i < filter.PinCount(); ++i) {
        Pin* pin = filter.GetPin(i);
        if (pin != nullptr && pin->Dir() == direction && !pin->IsConnected())
            pins.push_back(pin);
    }
    return pins;
}

bool ConnectFilters(FilterGraph& graph, Filter& upstream, Filter& downstream)
{
    const std::vector<Pin*> outs = FreePins(upstream, Pin::Direction::Output);
    const std::vector<Pin*> ins = FreePins(downstream, Pin::Direction::Input);
    for (Pin* out : outs) {
        for (Pin* in : ins) {
            if (graph.Connect(*out, *in))
                return true;
        }
    }
    return false;
}

bool ConnectAnyToFilter(FilterGraph& graph, Filter& downstream)
{
    // A copy, because Connect may add and remove filters during the loop.
    const std::vector<Filter*> filters = graph.Filters();
    for (Filter* f : filters) {
        if (f != &downstream && ConnectFilters(graph, *f, downstream))
            return true;
    }
    return false;
}

// The pins are gathered before any renderer is added, since AddFilter changes the list being
// walked. Stops at the first pin that cannot be connected, leaving the earlier renderers in place.
bool RenderFreeOutputsToNull(FilterGraph& graph)
{
    std::vector<Pin*> outs;
    for (Filter* f : graph.Filters()) {
        const std::vector<Pin*> free = FreePins(*f, Pin::Direction::Output);
        outs.insert(outs.end(), free.begin(), free.end());
    }
    for (Pin* out : outs) {
        Filter* renderer = graph.AddFilter(std::make_unique<NullRenderer>());
        if (!graph.ConnectDirect(*out, *renderer->GetPin(0)))
            return false;
    }
    return true;
}

}  // namespace rwsound
