// A small filter graph: filters with pins, media samples from an allocator, and a graph
// that connects filters (inserting a decoder where a type needs one), runs them to the end
// of their streams and reports completion. A graph either streams on the calling thread
// (the sources deliver their whole streams one after the other inside StreamToEnd), or on
// streaming threads that belong to the filters that need them; everything that waits does
// so on condition variables.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/sound/ByteReader.h"
#include "media/sound/Wav.h"

namespace rwsound {

enum class MajorType { Stream, Audio };
enum class SubType { Wave, MpegAudio, Mp3, Pcm };

struct MediaType {
    MajorType major = MajorType::Stream;
    SubType sub = SubType::MpegAudio;
    WavFormat format;   // audio types only

    static MediaType Stream(SubType sub) { return {MajorType::Stream, sub, {}}; }
    static MediaType Audio(SubType sub, const WavFormat& format) { return {MajorType::Audio, sub, format}; }
    bool IsPcmAudio() const { return major == MajorType::Audio && sub == SubType::Pcm; }
    bool operator==(const MediaType& o) const;
};

struct MediaSample {
    std::vector<uint8_t> buffer;   // its size is the buffer's capacity
    size_t length = 0;             // bytes used
    int64_t start = 0;             // 100 ns units
    int64_t stop = 0;
    bool hasTime = false;
    bool syncPoint = false;
    // Bytes the delivering filter lends instead of the buffer: valid only during the
    // Receive call that gets the sample (delivery is synchronous), so nothing is copied.
    const uint8_t* lent = nullptr;

    const uint8_t* Data() const { return lent != nullptr ? lent : buffer.data(); }
};

// Hands out a fixed number of sample buffers; GetBuffer waits while all are in use.
class SampleAllocator {
public:
    void SetProperties(int count, size_t size);
    size_t BufferSize() const;
    void Commit();
    // Wakes every waiter; GetBuffer then gives null until the next Commit.
    void Decommit();
    std::shared_ptr<MediaSample> GetBuffer();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<MediaSample>> m_pool;
    int m_count = 1;
    int m_outstanding = 0;
    size_t m_size = 1;
    bool m_committed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class Filter;
class FilterGraph;

class Pin {
public:
    enum class Direction { Input, Output };
    Pin(Filter& owner, std::string name, Direction direction) : m_owner(owner), m_name(std::move(name)), m_direction(direction) {}
    virtual ~Pin() = default;

    Filter& Owner() const { return m_owner; }
    const std::string& Name() const { return m_name; }
    Direction Dir() const { return m_direction; }
    Pin* Peer() const { return m_peer; }
    bool IsConnected() const { return m_peer != nullptr; }
    const MediaType& ConnectedType() const { return m_type; }

    virtual bool CheckMediaType(const MediaType& type) const = 0;
    // The i-th type the pin proposes; false past the last.
    virtual bool GetMediaType(int index, MediaType& out) const { return false; }
    // The random-access reader a pull source offers on its output pin.
    virtual const ByteReader* Reader() const { return nullptr; }

protected:
    friend class FilterGraph;
    virtual bool CompleteConnect(Pin& peer) { return true; }
    virtual void BreakConnect() {}

    Filter& m_owner;
    std::string m_name;
    Direction m_direction;
    Pin* m_peer = nullptr;
    MediaType m_type;
};

class InputPin : public Pin {
public:
    InputPin(Filter& owner, std::string name) : Pin(owner, std::move(name), Direction::Input) {}
    // A sample from upstream, on the delivering thread; false stops the delivery.
    virtual bool Receive(const MediaSample& sample) { return true; }
    virtual void EndOfStream() {}
};

class OutputPin : public Pin {
public:
    OutputPin(Filter& owner, std::string name) : Pin(owner, std::move(name), Direction::Output) {}
    SampleAllocator& Allocator() { return m_allocator; }
    // Hands a sample to the connected input pin; false when it refused it or none is connected.
    bool Deliver(const MediaSample& sample);
    void DeliverEndOfStream();

private:
    SampleAllocator m_allocator;
};

// An output pin that offers exactly one media type, fixed when the pin is made.
class SingleTypeOutputPin : public OutputPin {
public:
    SingleTypeOutputPin(Filter& owner, std::string name, MediaType type)
        : OutputPin(owner, std::move(name)), m_type(std::move(type))
    {
    }
    bool CheckMediaType(const MediaType& type) const override { return type == m_type; }
    bool GetMediaType(int index, MediaType& out) const override
    {
        if (index != 0)
            return false;
        out = m_type;
        return true;
    }

private:
    MediaType m_type;
};

class Filter {
public:
    enum class State { Stopped, Running };
    explicit Filter(std::string kind) : m_kind(std::move(kind)) {}
    virtual ~Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    const std::string& Kind() const { return m_kind; }
    const std::string& Name() const { return m_name; }
    virtual int PinCount() const = 0;
    virtual Pin* GetPin(int index) = 0;
    // Renderers report the end of their stream to the graph.
    virtual bool IsRenderer() const { return false; }
    // Starts streaming; false when the filter cannot run.
    virtual bool Run() { m_state = State::Running; return true; }
    // Stops streaming; when it returns no thread of the filter delivers any more.
    virtual void Stop() { m_state = State::Stopped; }
    // Sources of a graph that streams on the calling thread: delivers the whole stream (and
    // its end) before it returns. Other filters have nothing to do.
    virtual void StreamOnCaller() {}
    // The stream's duration in 100 ns units, when this filter knows it.
    virtual bool Duration(int64_t& out) const { return false; }
    State GetState() const { return m_state; }
    FilterGraph* Graph() const { return m_graph; }

protected:
    // Whether the graph streams on the calling thread (a source then starts no thread).
    bool StreamsOnCaller() const;
    // False once the graph's caller asked to stop (only while streaming on its thread).
    bool KeepGoing() const;

    State m_state = State::Stopped;

private:
    friend class FilterGraph;
    std::string m_kind;
    std::string m_name;
    FilterGraph* m_graph = nullptr;
};

// How a run ended, as the graph's completion wait reports it.
enum class GraphEvent { None, Complete, ErrorAbort, UserAbort };

class FilterGraph {
public:
    // Makes a filter that turns `from` into something closer to what renderers take, or null.
    using TransformFactory = std::function<std::unique_ptr<Filter>(const MediaType& from)>;

    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // Adds a filter, owned by the graph from now on; returns it.
    Filter* AddFilter(std::unique_ptr<Filter> filter, const std::string& name = {});
    const std::vector<Filter*>& Filters() const { return m_order; }
    void AddTransform(TransformFactory factory) { m_transforms.push_back(std::move(factory)); }

    // Connects two pins with a type both accept, without anything between them.
    bool ConnectDirect(Pin& output, Pin& input);
    // Connects directly, or through transform filters added on the way (at most two deep).
    bool Connect(Pin& output, Pin& input);

    // Makes Run start no streaming threads: StreamToEnd then streams on the calling thread.
    void SetStreamOnCaller(bool onCaller) { m_onCaller = onCaller; }
    bool StreamsOnCaller() const { return m_onCaller; }
    bool Run();
    void Stop();
    // After Run of a graph that streams on the calling thread: every source delivers its
    // stream, upstream first, asking keepGoing between samples (false stops the run as a
    // user abort); then the graph stops. Reports how the run ended.
    GraphEvent StreamToEnd(const std::function<bool()>& keepGoing);
    bool KeepGoing() const { return !m_keepGoing || m_keepGoing(); }
    // Waits until every renderer has reported the end of its stream, a filter has reported
    // an error, or the time-out passed (GraphEvent::None).
    GraphEvent WaitForCompletion(std::chrono::milliseconds timeout);
    // The first duration a filter knows, searching from the sources.
    bool Duration(int64_t& out) const;

    // Called by filters, on any thread.
    void NotifyEndOfStream(Filter& renderer);
    void NotifyError();

private:
    bool ConnectThrough(Pin& output, Pin& input, int depth);
    std::vector<Filter*> DownstreamFirst() const;
    void RemoveFilter(Filter* filter);

    std::vector<std::unique_ptr<Filter>> m_filters;
    std::vector<Filter*> m_order;
    std::vector<TransformFactory> m_transforms;
    std::mutex m_mutex;
    std::condition_variable m_event;
    int m_renderersRunning = 0;
    GraphEvent m_result = GraphEvent::None;
    bool m_running = false;
    bool m_onCaller = false;
    std::function<bool()> m_keepGoing;
};

// Free pins of a filter of one direction, in pin order.
std::vector<Pin*> FreePins(Filter& filter, Pin::Direction direction);
// Connects some free output pin of `upstream` to some free input pin of `downstream`.
bool ConnectFilters(FilterGraph& graph, Filter& upstream, Filter& downstream);
// Connects any other filter of the graph to `downstream`.
bool ConnectAnyToFilter(FilterGraph& graph, Filter& downstream);
// Ends every output pin that nothing consumes in a null renderer.
bool RenderFreeOutputsToNull(FilterGraph& graph);

}  // namespace rwsound
