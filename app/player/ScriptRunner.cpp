#include "ScriptRunner.h"

#include <chrono>
#include <cmath>

#include "ClipInstance.h"
#include "avm1/KeyMouseStage.h"
#include "avm1/LoadVarsClass.h"
#include "avm1/XmlClasses.h"

namespace rwplayer {

namespace {

using avm1::Value;
using Args = std::vector<Value>;

// Adds the time a scope takes to a counter.
class Stopwatch {
public:
    explicit Stopwatch(double& total) : m_total(total), m_start(std::chrono::steady_clock::now()) {}
    ~Stopwatch() { m_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

private:
    double& m_total;
    std::chrono::steady_clock::time_point m_start;
};

// Timers due within one AdvanceTime, so that a 0 ms interval cannot spin.
constexpr int kMaxTimerRunsPerAdvance = 64;
constexpr size_t kMaxIntervals = 1000;
constexpr double kMinIntervalMs = 10;

}  // namespace

ScriptRunner::ScriptRunner(const MovieDefinition& movie, avm1::MachineLimits limits) : m_movie(movie)
{
    m_machine = std::make_unique<avm1::Machine>(std::clamp(movie.version, 4, 10), *this, limits);
    InstallMovieClipClass(*m_machine);
    InstallTimers();
    const SWFRect& stage = movie.frameRect;
    avm1::InstallKeyMouseStage(*m_machine, (stage.xMax - stage.xMin) / 20.0, (stage.yMax - stage.yMin) / 20.0);
    InstallTextFieldClass(*m_machine);
    InstallColorAndSoundClasses(*m_machine);
    InstallButtonClass(*m_machine);
    avm1::InstallLoadVarsClass(*m_machine);
    avm1::InstallXmlClasses(*m_machine);
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::QueueBlock(ClipInstance& clip, std::shared_ptr<const std::vector<uint8_t>> block)
{
    m_queue.push_back({clip.ScriptObject(*m_machine), std::move(block), {}});
}

void ScriptRunner::QueueInitActions(ClipInstance& clip, const Frame& frame)
{
    // Init actions run ahead of every frame action already waiting.
    std::vector<Queued> init;
    for (const auto& [spriteId, block] : frame.initActions)
        if (m_initDone.insert(spriteId).second)
            init.push_back({clip.ScriptObject(*m_machine), block, {}});
    m_queue.insert(m_queue.begin(), init.begin(), init.end());
}

void ScriptRunner::QueueEnterFrame() { QueueEventForAll(kClipEventEnterFrame, "onEnterFrame"); }

void ScriptRunner::QueueEventForAll(uint32_t event, const std::string& method)
{
    if (m_root)
        m_root->ForEachClip([&](ClipInstance& clip) { QueueClipEvent(clip, event, method); });
}

void ScriptRunner::QueueClipEvent(ClipInstance& clip, uint32_t event, const std::string& method)
{
    if (const ClipActions* events = clip.Events())
        for (const ClipAction& action : *events)
            if (action.events & event)
                m_queue.push_back({clip.ScriptObject(*m_machine), action.actions, {}});
    avm1::Object* o = clip.ExistingScriptObject();
    if (o && m_machine->HasProperty(o, method))
        m_queue.push_back({o, nullptr, method});
}

void ScriptRunner::QueueEvent(ClipInstance& clip, const std::string& handler)
{
    m_queue.push_back({clip.ScriptObject(*m_machine), nullptr, handler});
}

void ScriptRunner::RunQueued()
{
    if (m_running)
        return;   // the outer loop runs what this call queued
    m_running = true;
    Stopwatch watch(m_scriptSeconds);
    while (!m_queue.empty()) {
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        if (next.clip == nullptr || next.clip->display == nullptr)
            continue;   // the clip went away before its turn
        if (next.block) {
            m_machine->RunBlock(next.block, next.clip->display);
        } else {
            const Value handler = m_machine->Get(next.clip, next.handler);
            m_machine->CallHandler(handler, next.clip, {});
        }
    }
    RefreshTextFields();
    m_running = false;
}

void ScriptRunner::RefreshTextFields()
{
    if (m_root)
        m_root->ForEachClip([this](ClipInstance& clip) {
            for (const auto& [depth, object] : clip.DisplayList())
                if (object.textField)
                    object.textField->Refresh(*m_machine);
        });
}

void ScriptRunner::AdvanceTime(double seconds)
{
    m_timeMs += seconds * 1000;
    Stopwatch watch(m_scriptSeconds);
    int runs = 0;
    for (size_t i = 0; i < m_intervals.size() && runs < kMaxTimerRunsPerAdvance; ++i) {
        if (m_intervals[i].dueMs > m_timeMs)
            continue;
        Interval interval = m_intervals[i];
        if (interval.once)
            m_intervals.erase(m_intervals.begin() + static_cast<long>(i--));
        else
            m_intervals[i].dueMs = m_timeMs + interval.periodMs;
        ++runs;
        Value function = interval.function;
        Value self;
        if (!interval.method.empty()) {
            self = function;
            function = m_machine->GetMember(function, interval.method);
        }
        m_machine->CallHandler(function, self, interval.args);
    }
}

void ScriptRunner::InstallTimers()
{
    avm1::Machine& m = *m_machine;
    auto set = [this](bool once) {
        return [this, once](avm1::Machine& m, Value, Args& args) -> Value {
            if (args.size() < 2 || m_intervals.size() >= kMaxIntervals)
                return Value();
            Interval interval;
            interval.once = once;
            size_t next = 1;
            interval.function = args[0];
            avm1::Object* f = args[0].AsObject();
            if (f == nullptr || !f->IsFunction()) {
                interval.method = m.ToString(args[1]);
                next = 2;
            }
            const double ms = next < args.size() ? m.ToNumber(args[next]) : 0;
            interval.periodMs = std::isfinite(ms) ? std::max(ms, kMinIntervalMs) : kMinIntervalMs;
            interval.args.assign(args.begin() + static_cast<long>(std::min(args.size(), next + 1)), args.end());
            interval.dueMs = m_timeMs + interval.periodMs;
            interval.id = m_nextInterval++;
            m_intervals.push_back(std::move(interval));
            return m_intervals.back().id;
        };
    };
    m.Method(m.global, "setInterval", set(false));
    m.Method(m.global, "setTimeout", set(true));
    auto clear = [this](avm1::Machine& m, Value, Args& args) -> Value {
        const double id = args.empty() ? -1 : m.ToNumber(args[0]);
        std::erase_if(m_intervals, [id](const Interval& i) { return i.id == id; });
        return Value();
    };
    m.Method(m.global, "clearInterval", clear);
    m.Method(m.global, "clearTimeout", clear);
    m.Method(m.global, "fscommand", [](avm1::Machine&, Value, Args&) -> Value { return Value(); });
}

void ScriptRunner::Trace(const std::string& line)
{
    m_trace.push_back(line);
    while (m_trace.size() > kMaxTraceLines)
        m_trace.pop_front();
}

avm1::DisplayHost* ScriptRunner::Level(int n)
{
    return n == 0 ? m_root : nullptr;
}

void ScriptRunner::GetUrl(const std::string&, const std::string&)
{
    // The player opens nothing outside the movie.
}

// The script objects of a clip and of everything it shows, the sprites of its buttons' states
// included: they live as long as what they stand for.
void ScriptRunner::MarkDisplayTree(ClipInstance& clip, const std::function<void(avm1::Object*)>& mark)
{
    mark(clip.ExistingScriptObject());
    for (const auto& [depth, object] : clip.DisplayList()) {
        if (object.clip)
            MarkDisplayTree(*object.clip, mark);
        if (object.buttonSprites)
            for (const ButtonSprites::Record& record : object.buttonSprites->records)
                if (record.clip)
                    MarkDisplayTree(*record.clip, mark);
        for (PlacedHost* host : {static_cast<PlacedHost*>(object.textField.get()),
                                 static_cast<PlacedHost*>(object.button.get())})
            if (host)
                mark(host->ExistingScriptObject());
    }
}

void ScriptRunner::MarkRoots(const std::function<void(avm1::Object*)>& mark)
{
    if (m_root)
        MarkDisplayTree(*m_root, mark);
    for (const Queued& q : m_queue)
        mark(q.clip);
    for (const Interval& i : m_intervals) {
        mark(i.function.AsObject());
        for (const Value& v : i.args)
            mark(v.AsObject());
    }
}

}  // namespace rwplayer
