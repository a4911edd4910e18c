#include "Player.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "ClipInstance.h"
#include "DisplayBounds.h"
#include "InvokeRequest.h"
#include "MovieDefinition.h"
#include "MovieSounds.h"
#include "ScriptRunner.h"
#include "StageRenderer.h"
#include "StageView.h"
#include "TextFieldInstance.h"
#include "avm1/TextCodes.h"
#include "swf/codecs/ButtonCodec.h"

namespace rwplayer {

namespace {

constexpr long kPlayerVersion = 0x000A0000;
// Frames one AdvanceTime may play when the host fell behind.
constexpr int kMaxFramesPerAdvance = 4;
// The rate of a movie whose header gives none.
constexpr double kDefaultFrameRate = 12.0;
constexpr uint32_t kDefaultBackground = 0xFFFFFF;
// The mixer key of the sound preview's sound, apart from the movie's.
constexpr uint32_t kPreviewSoundKey = 0xFFFFFFFF;
constexpr int kTabKey = 9;
constexpr int kEnterKey = 13;
constexpr int kShiftKey = 16;
constexpr int kSpaceKey = 32;

bool IsReadableFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names of a target path: "_root.a.b", "/a/b", "_level0.a".
std::vector<std::string> SplitTarget(const std::string& target)
{
    std::vector<std::string> names;
    std::string current;
    for (char c : target) {
        if (c == '.' || c == '/') {
            names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    names.push_back(current);
    return names;
}

// The Button method a pointer transition calls.
const char* ButtonMethod(uint8_t condition)
{
    constexpr std::pair<uint8_t, const char*> kMethods[] = {
        {kConditionRollOver, "onRollOver"}, {kConditionRollOut, "onRollOut"}, {kConditionPress, "onPress"},
        {kConditionRelease, "onRelease"},   {kConditionDragOut, "onDragOut"}, {kConditionDragOver, "onDragOver"}};
    for (const auto& [bit, method] : kMethods)
        if (bit == condition)
            return method;
    return nullptr;
}

void SetSourceRgb(cairo_t* cr, uint32_t rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace

struct CPlayer::State {
    std::string moviePath;
    std::shared_ptr<MovieDefinition> movie;
    WorkBudget budget;
    std::unique_ptr<ScriptRunner> scripts;   // outlives the clips, whose objects it holds
    std::unique_ptr<ClipInstance> root;
    std::unique_ptr<CharacterCache> characters;   // decoded on first drawing
    // The characters of movies scripts loaded into clips and levels, by movie.
    std::map<const MovieDefinition*, std::unique_ptr<CharacterCache>> loadedCharacters;
    StageView view;
    std::optional<uint32_t> backgroundOverride;
    bool scriptAccess = false;
    bool scriptWarnings = false;
    std::shared_ptr<ScriptOutside> outside;
    double pendingTime = 0;
    std::optional<PointerState> pointer;
    std::optional<ButtonHit> hovered;    // the button the pointer was last over
    int areaWidth = 0, areaHeight = 0;   // of the last drawing, which the pointer is over

    // The mixer outlives the movie's sounds, which play through it.
    SoundMixer mixer;
    std::unique_ptr<MovieSounds> sounds;
    std::string soundPath;
    std::string soundName;
    std::shared_ptr<const PcmSound> previewSound;   // the sound preview's sound

    void Unload()
    {
        loadedCharacters.clear();
        root.reset();
        budget.scripts = nullptr;
        scripts.reset();
        hovered.reset();
        budget.sounds = nullptr;
        sounds.reset();
        characters.reset();
        movie.reset();
        view.Clear();
        pendingTime = 0;
        StopSound();
    }

    CharacterCache& CacheFor(const MovieDefinition& shown)
    {
        if (&shown == movie.get())
            return *characters;
        std::unique_ptr<CharacterCache>& cache = loadedCharacters[&shown];
        if (!cache)
            cache = std::make_unique<CharacterCache>(shown);
        return *cache;
    }

    // A new call: fresh budgets of work and of script actions.
    void StartCall()
    {
        budget.StartCall();
        if (scripts)
            scripts->StartCall();
    }

    void StopSound()
    {
        mixer.Stop(kPreviewSoundKey);
        previewSound.reset();
        soundPath.clear();
        soundName.clear();
    }

    // The clip a target path names, or null.
    ClipInstance* Resolve(const std::string& target) const
    {
        if (!root)
            return nullptr;
        ClipInstance* clip = root.get();
        const std::vector<std::string> names = SplitTarget(target);
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            if (i == 0 && (name.empty() || name == "_root" || name == "_level0"))
                continue;
            if (name.empty())
                continue;   // "a//b" or a trailing separator
            clip = clip->FindChild(name);
            if (clip == nullptr)
                return nullptr;
        }
        return clip;
    }

    // The clip that still holds the button of a hit at its depth, or null.
    ClipInstance* OwnerOf(const ButtonHit& hit) const
    {
        if (hit.depths.empty())
            return nullptr;
        ClipInstance* owner = root.get();
        for (size_t i = 0; i + 1 < hit.depths.size() && owner != nullptr; ++i)
            owner = owner->ChildAt(hit.depths[i]);
        if (owner == nullptr)
            return nullptr;
        auto it = owner->DisplayList().find(hit.depths.back());
        return it != owner->DisplayList().end() && it->second.characterId == hit.buttonId ? owner : nullptr;
    }

    // The button of a hit shows the state (its sprites of that state start again), as a
    // call of its own or within the call running (newCall false: within its budget).
    void ShowButtonState(const ButtonHit& hit, uint8_t state, bool newCall = true)
    {
        if (ClipInstance* owner = OwnerOf(hit)) {
            if (newCall)
                budget.StartCall();
            owner->SetButtonState(hit.depths.back(), state);
        }
    }

    // The topmost clip under the pointer that answers it (by its bounds; clips drawn later
    // lie above), or null.
    ClipInstance* ClipUnderPointer() const
    {
        if (!root || !scripts || !pointer)
            return nullptr;
        const double x = scripts->PointerX(), y = scripts->PointerY();
        ClipInstance* found = nullptr;
        root->ForEachClip([&](ClipInstance& clip) {
            if (!scripts->AnswersPointer(clip) || !ShowsOnStage(clip))
                return;
            const std::optional<TwipsRect> bounds = DisplayBounds(clip, *movie);
            if (!bounds)
                return;
            const TwipsRect r = TransformRect(*bounds, clip.StageMatrix());
            if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
                found = &clip;
        });
        return found;
    }

    // Whether a point of the stage (twips) lies in the fills of what a clip shows.
    bool Covers(ClipInstance& clip, double x, double y)
    {
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        StageRenderer renderer(cr, CacheFor(clip.Movie()), clip.Movie(), 1);
        renderer.SetCacheSource([this](const MovieDefinition& shown) { return &CacheFor(shown); });
        const bool covers = renderer.Covers(clip, x, y);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        return covers;
    }

    static bool ShowsOnStage(ClipInstance& clip)
    {
        for (ClipInstance* c = &clip; c->Parent() != nullptr; c = c->Parent()) {
            const DisplayObject* placement = c->Placement();
            if (placement == nullptr || !placement->visible)
                return false;
        }
        return true;
    }

    double SizeInPixels(const ClipInstance* clip, int property) const
    {
        if (clip == nullptr)
            return 0;
        std::optional<TwipsRect> bounds = DisplayBounds(*clip, *movie);
        if (!bounds)
            return 0;
        return (property == kPropertyWidth ? bounds->Width() : bounds->Height()) / 20.0;
    }

    uint32_t Background() const
    {
        if (backgroundOverride)
            return *backgroundOverride;
        if (movie && movie->backgroundColor)
            return *movie->backgroundColor;
        return kDefaultBackground;
    }
};

CPlayer::CPlayer() : m_state(std::make_unique<State>()) {}

CPlayer::~CPlayer() = default;

void CPlayer::PutMovie(const std::string& path)
{
    State& s = *m_state;
    s.moviePath = path;
    s.Unload();
    if (!IsReadableFile(path))
        return;
    auto movie = std::make_shared<MovieDefinition>();
    if (!movie->Load(path))
        return;
    s.movie = std::move(movie);
    s.view.SetStage(s.movie->frameRect);
    auto timeline = std::shared_ptr<const Timeline>(s.movie, &s.movie->root);
    s.budget.StartCall();
    s.characters = std::make_unique<CharacterCache>(*s.movie);
    s.sounds = std::make_unique<MovieSounds>(*s.movie, s.mixer);
    s.budget.sounds = s.sounds.get();
    s.scripts = std::make_unique<ScriptRunner>(*s.movie);
    s.scripts->SetMixer(&s.mixer);
    s.scripts->Machine().warnings = s.scriptWarnings;
    s.scripts->SetOutside(s.outside.get());
    s.budget.scripts = s.scripts.get();
    s.scripts->SetFocusHover([this](avm1::Object* to) { HoverFocused(to); });
    s.scripts->SetCoverageTest([&s](ClipInstance& clip, double x, double y) { return s.Covers(clip, x, y); });
    s.root = std::make_unique<ClipInstance>(*s.movie, timeline, 0, s.budget);
    s.scripts->SetRoot(s.root.get());
    s.root->Start();
    // The root's load event follows its first frame's scripts.
    s.scripts->QueueClipEvent(*s.root, kClipEventLoad, "onLoad");
    s.scripts->RunQueued();
    s.scripts->CollectGarbage();   // the first frame's end, as at each frame after
}

const std::string& CPlayer::GetMovie() const { return m_state->moviePath; }

bool CPlayer::HasMovie() const { return m_state->movie != nullptr; }

int CPlayer::StageWidth() const
{
    const MovieDefinition* movie = m_state->movie.get();
    return movie ? static_cast<int>((int64_t{movie->frameRect.xMax} - movie->frameRect.xMin) / 20) : 0;
}

int CPlayer::StageHeight() const
{
    const MovieDefinition* movie = m_state->movie.get();
    return movie ? static_cast<int>((int64_t{movie->frameRect.yMax} - movie->frameRect.yMin) / 20) : 0;
}

int CPlayer::TotalFrames() const { return m_state->movie ? m_state->movie->frameCount : 0; }

double CPlayer::TGetPropertyNum(const std::string& target, int property) const
{
    const ClipInstance* clip = m_state->Resolve(target);
    if (clip == nullptr)
        return 0;
    switch (property) {
    case kPropertyCurrentFrame: return clip->CurrentFrame() + 1;
    case kPropertyTotalFrames: return clip == m_state->root.get() ? TotalFrames() : clip->FrameCount();
    case kPropertyWidth:
    case kPropertyHeight: return m_state->SizeInPixels(clip, property);
    default: return 0;
    }
}

double CPlayer::TGetPropertyAsNumber(const std::string& target, int property) const
{
    return TGetPropertyNum(target, property);
}

void CPlayer::GotoFrame(int frame) { TGotoFrame("_root", frame); }

void CPlayer::TGotoFrame(const std::string& target, int frame)
{
    ClipInstance* clip = m_state->Resolve(target);
    if (clip == nullptr)
        return;
    m_state->StartCall();
    // Scripts cannot be taken back: a seek back rebuilds the display list from the first
    // frame and runs the shown frame's scripts on the variables as they are. The log says so.
    if (frame < clip->CurrentFrame() && m_state->movie->hasFrameScripts)
        m_state->scripts->Trace("A seek back replays the frames without their scripts; script variables keep their values.");
    clip->GotoFrame(frame);
    clip->SetPlaying(false);
    m_state->scripts->RunQueued();
}

void CPlayer::Play() { TPlay("_root"); }

void CPlayer::TPlay(const std::string& target)
{
    if (ClipInstance* clip = m_state->Resolve(target))
        clip->SetPlaying(true);
}

void CPlayer::StopPlay() { TStopPlay("_root"); }

void CPlayer::TStopPlay(const std::string& target)
{
    if (ClipInstance* clip = m_state->Resolve(target))
        clip->SetPlaying(false);
}

void CPlayer::Stop()
{
    if (m_state->root)
        m_state->root->SetPlaying(false);
    m_state->StopSound();
    m_state->mixer.StopAll();
}

int CPlayer::CurrentFrame() const { return m_state->root ? m_state->root->CurrentFrame() : 0; }

int CPlayer::FurthestFrame() const { return m_state->root ? std::max(0, m_state->root->FurthestFrame()) : 0; }

bool CPlayer::IsPlaying() const { return m_state->root && m_state->root->IsPlaying(); }

void CPlayer::Zoom(int percent) { m_state->view.Zoom(percent); }

void CPlayer::SetZoomRect(int left, int top, int right, int bottom)
{
    m_state->view.SetZoomRect(left, top, right, bottom);
}

int CPlayer::GetScaleMode() const { return m_state->view.ScaleMode(); }

void CPlayer::SetScaleMode(int mode) { m_state->view.SetScaleMode(mode); }

void CPlayer::SetBackgroundColor(uint32_t rgb) { m_state->backgroundOverride = rgb & 0xFFFFFF; }

void CPlayer::SetAllowScriptAccess(const std::string& value) { m_state->scriptAccess = value == "always"; }

bool CPlayer::CallFunction(const std::string& request, std::string& result)
{
    State& s = *m_state;
    if (!s.scriptAccess) {
        result = "The movie does not allow external calls.";
        return false;
    }
    std::string error;
    std::optional<InvokeRequest> call = ParseInvokeRequest(request, error);
    if (!call) {
        result = error;
        return false;
    }
    if (call->name != "SetSound") {
        result = "The function \"" + call->name + "\" is unknown.";
        return false;
    }
    s.StopSound();
    if (call->arguments.size() >= 2 && IsReadableFile(call->arguments[0])) {
        s.soundPath = call->arguments[0];
        s.soundName = call->arguments[1];
        s.previewSound = std::make_shared<const PcmSound>(DecodeSoundFile(s.soundPath));
        s.mixer.OpenDevice();
        s.mixer.Start(kPreviewSoundKey, s.previewSound, PlayOptions{}, false);
    }
    result = "<undefined/>";
    return true;
}

long CPlayer::FlashVersion() const { return kPlayerVersion; }

double CPlayer::FrameInterval() const
{
    const double rate = m_state->movie && m_state->movie->frameRate > 0 ? m_state->movie->frameRate : kDefaultFrameRate;
    return 1.0 / rate;
}

void CPlayer::AdvanceTime(double seconds)
{
    State& s = *m_state;
    s.mixer.KeepTime(seconds);
    if (!s.root || !(seconds > 0))
        return;
    const double interval = FrameInterval();
    s.pendingTime = std::min(s.pendingTime + seconds, interval * kMaxFramesPerAdvance);
    while (s.pendingTime + 1e-9 >= interval) {
        // Frames wait for a stream sound that has fallen behind them.
        if (s.sounds && !s.sounds->StreamsKeepUp(interval))
            break;
        s.pendingTime -= interval;
        s.StartCall();
        // The frame's scripts read the time it starts at.
        s.scripts->PassTime(interval);
        s.scripts->ServeLoads();
        s.root->Tick();
        s.scripts->ForEachLevel([](ClipInstance& level) { level.Tick(); });
        s.scripts->RunQueued();
        s.scripts->RunDueTimers();
        s.scripts->RunQueued();
        s.scripts->CollectGarbage();
    }
}

// The display list through the view transform, clipped to the visible rectangle (the rest
// stays in the background colour).
std::optional<ButtonHit> CPlayer::DrawStage(cairo_t* cr, State& s, int width, int height)
{
    const ViewTransform t = s.view.TransformFor(width, height);
    const TwipsRect& visible = s.view.Visible();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_rectangle(cr, visible.left * t.scaleX + t.offsetX, visible.top * t.scaleY + t.offsetY,
                    visible.Width() * t.scaleX, visible.Height() * t.scaleY);
    cairo_clip(cr);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.scaleX, 0, 0, t.scaleY, t.offsetX, t.offsetY);
    const double stageScale = std::sqrt(std::fabs(t.scaleX * t.scaleY));
    const auto cacheSource = [&s](const MovieDefinition& shown) { return &s.CacheFor(shown); };
    StageRenderer renderer(cr, s.CacheFor(s.root->Movie()), s.root->Movie(), stageScale);
    renderer.SetCacheSource(cacheSource);
    if (s.pointer)
        renderer.SetPointer(*s.pointer);
    renderer.DrawList(s.root->DisplayList(), matrix, ColorXform(), 0);
    // Levels that scripts loaded movies into lie above, their buttons out of reach.
    s.scripts->ForEachLevel([&](ClipInstance& level) {
        StageRenderer above(cr, s.CacheFor(level.Movie()), level.Movie(), stageScale);
        above.SetCacheSource(cacheSource);
        above.DrawList(level.DisplayList(), matrix, ColorXform(), 0);
    });
    cairo_restore(cr);
    return renderer.ButtonUnderPointer();
}

void CPlayer::MouseMove(double x, double y)
{
    State& s = *m_state;
    // A pointer that stays where it is leaves what it counts as over as it was (the
    // keyboard focus may have shown elsewhere since).
    const bool moved = !s.pointer || s.pointer->x != x || s.pointer->y != y;
    const bool down = s.pointer && s.pointer->down;
    s.pointer = PointerState{x, y, down};
    if (s.scripts && s.areaWidth > 0 && s.areaHeight > 0) {
        const ViewTransform t = s.view.TransformFor(s.areaWidth, s.areaHeight);
        if (t.scaleX != 0 && t.scaleY != 0)
            s.scripts->SetPointer((x - t.offsetX) / t.scaleX, (y - t.offsetY) / t.scaleY);
    }
    if (moved)
        FollowPointerOver();
    RunClipEvent(kClipEventMouseMove, "onMouseMove");
}

// Rolling off one button and onto another play their sounds and run their actions, and
// clips that act as buttons hear the same.
void CPlayer::FollowPointerOver()
{
    State& s = *m_state;
    const bool down = s.pointer && s.pointer->down;
    const std::optional<ButtonHit> hit = ButtonAtPointer();
    const bool same = s.hovered.has_value() == hit.has_value() &&
                      (!hit || (hit->buttonId == s.hovered->buttonId && hit->depths == s.hovered->depths));
    const std::optional<ButtonHit> left = same ? std::nullopt : s.hovered;
    s.hovered = hit;
    if (left) {
        PlayButtonSound(left->buttonId, kButtonSoundRollOut);
        s.ShowButtonState(*left, kButtonStateUp);
        RunButtonActions(*left, down ? kConditionDragOut : kConditionRollOut);
    }
    if (hit && !same) {
        PlayButtonSound(hit->buttonId, kButtonSoundRollOver);
        s.ShowButtonState(*hit, down ? kButtonStateDown : kButtonStateOver);
        RunButtonActions(*hit, down ? kConditionDragOver : kConditionRollOver);
    }
    if (s.scripts) {
        s.StartCall();
        s.scripts->PointerMoved(s.ClipUnderPointer());
    }
}

void CPlayer::MouseDown()
{
    State& s = *m_state;
    if (!s.pointer || s.pointer->down)
        return;
    s.pointer->down = true;
    // Every clip hears the mouse before the focus moves and the button or clip under it hears it.
    RunClipEvent(kClipEventMouseDown, "onMouseDown");
    if (s.scripts) {
        s.StartCall();
        s.scripts->FocusTextAtPointer();
    }
    RunButtonEvent(kConditionPress, kButtonSoundPress);
    if (s.scripts) {
        s.StartCall();
        s.scripts->PointerPressed(s.ClipUnderPointer());
    }
}

void CPlayer::MouseUp()
{
    State& s = *m_state;
    if (!s.pointer || !s.pointer->down)
        return;
    s.pointer->down = false;
    RunClipEvent(kClipEventMouseUp, "onMouseUp");
    RunButtonEvent(kConditionRelease, kButtonSoundRelease);
    if (s.scripts) {
        s.StartCall();
        s.scripts->PointerReleased(s.ClipUnderPointer());
    }
}

void CPlayer::KeyDown(int code, int ascii)
{
    State& s = *m_state;
    if (!s.scripts)
        return;
    s.StartCall();
    s.scripts->KeyChanged(code, ascii, true);
    // A button's keyPress takes the key before Tab and Space do their own work; a character
    // for an input field waits for the text it types.
    const bool typesText = ascii >= 32 && ascii != 127 && s.scripts->FocusedInputField() != nullptr;
    const uint8_t keyCode = typesText ? 0 : ButtonKeyCode(code, ascii);
    if (keyCode != 0 && RunButtonKeyPress(keyCode))
        return;
    if (code == kTabKey)
        s.scripts->MoveFocusByTab(s.scripts->Input().keysDown.count(kShiftKey) != 0);
    else if (code == kSpaceKey || code == kEnterKey)
        PressFocusedButton();
    s.scripts->RunQueued();
}

int KeyCodeOfCharacter(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
        return static_cast<int>(c);
    static constexpr std::pair<const char*, int> kPunctuation[] = {
        {";:", 186}, {"=+", 187}, {",<", 188}, {"-_", 189}, {".>", 190}, {"/?", 191},
        {"`~", 192}, {"[{", 219}, {"\\|", 220}, {"]}", 221}, {"'\"", 222},
    };
    for (const auto& [chars, code] : kPunctuation)
        if (c < 128 && std::strchr(chars, static_cast<int>(c)) != nullptr && c != 0)
            return code;
    return 0;
}

void CPlayer::TypeText(const std::string& text)
{
    State& s = *m_state;
    if (!s.scripts || s.scripts->FocusedInputField() == nullptr)
        return;
    const int version = s.scripts->Machine().Version();
    const std::vector<uint32_t> chars = avm1::Characters(text, version);
    for (size_t i = 0; i < chars.size(); ++i) {
        s.StartCall();
        if (chars[i] < 128 && RunButtonKeyPress(ButtonKeyCode(0, static_cast<int>(chars[i]))))
            continue;
        // The keyPress may have moved the focus.
        TextFieldInstance* field = s.scripts->FocusedInputField();
        if (field && field->ReplaceSelection(s.scripts->Machine(), avm1::FromCharacters(chars, i, i + 1, version), true))
            s.scripts->TextEdited(*field);
    }
}

void CPlayer::EditText(TextEdit command, std::string& clipboard)
{
    State& s = *m_state;
    TextFieldInstance* field = s.scripts ? s.scripts->FocusedInputField() : nullptr;
    if (field == nullptr)
        return;
    s.StartCall();
    if (field->Edit(s.scripts->Machine(), command, clipboard))
        s.scripts->TextEdited(*field);
}

namespace {

// Where the pointer would find a button that a script object stands for, or nothing.
std::optional<ButtonHit> HitOf(const avm1::Object* object)
{
    auto* button = object ? dynamic_cast<ButtonInstance*>(object->display) : nullptr;
    const DisplayObject* placed = button ? button->Placement() : nullptr;
    if (placed == nullptr)
        return std::nullopt;
    ButtonHit hit{{button->Depth()}, placed->characterId};
    for (const ClipInstance* c = &button->Parent(); c->Parent() != nullptr; c = c->Parent())
        hit.depths.insert(hit.depths.begin(), c->Depth());
    return hit;
}

// Whether the focus shows on an object: its own _focusrect when scripts gave it one, or
// else the movie's.
bool FocusRectShown(avm1::Machine& m, avm1::Object* focus, ClipInstance& root)
{
    const avm1::Value own = m.Get(focus, "_focusrect");
    if (!own.IsNullish())
        return m.ToBoolean(own);
    return m.ToBoolean(root.GetDisplayProperty(m, avm1::DisplayProperty::FocusRect));
}

}  // namespace

// Space and Enter press and release the button or clip with the focus, while it shows.
void CPlayer::PressFocusedButton()
{
    State& s = *m_state;
    avm1::Object* focus = s.scripts->Input().focusShown ? s.scripts->Input().focus : nullptr;
    if (focus == nullptr || !FocusRectShown(s.scripts->Machine(), focus, *s.root))
        return;
    if (focus && dynamic_cast<ClipInstance*>(focus->display)) {
        s.scripts->QueueHandler(focus, "onPress");
        s.scripts->QueueHandler(focus, "onRelease");
        s.scripts->RunQueued();
        return;
    }
    if (const std::optional<ButtonHit> hit = HitOf(focus)) {
        RunButtonActions(*hit, kConditionPress);
        RunButtonActions(*hit, kConditionRelease);
    }
}

// The focus shows on a button or clip as the pointer being over it would: what the pointer
// was over rolls out first. It runs within the call that moves the focus (a script's, or a
// key's), on that call's budgets.
void CPlayer::HoverFocused(avm1::Object* to)
{
    State& s = *m_state;
    if (const std::optional<ButtonHit> left = std::exchange(s.hovered, std::nullopt)) {
        PlayButtonSound(left->buttonId, kButtonSoundRollOut);
        s.ShowButtonState(*left, kButtonStateUp, false);
        QueueButtonActions(*left, kConditionRollOut);
        s.scripts->RunQueued();
    }
    s.scripts->HoverClip(nullptr);
    if (const std::optional<ButtonHit> hit = HitOf(to)) {
        s.hovered = hit;
        PlayButtonSound(hit->buttonId, kButtonSoundRollOver);
        s.ShowButtonState(*hit, kButtonStateOver, false);
        QueueButtonActions(*hit, kConditionRollOver);
        s.scripts->RunQueued();
    } else if (to && dynamic_cast<ClipInstance*>(to->display)) {
        s.scripts->HoverClip(to);
    }
}

void CPlayer::KeyUp(int code, int ascii)
{
    State& s = *m_state;
    if (!s.scripts)
        return;
    s.StartCall();
    s.scripts->KeyChanged(code, ascii, false);
}

// The first button shown on the stage whose keyPress condition names the key runs that
// block on the clip that holds it; false when there is none.
bool CPlayer::RunButtonKeyPress(uint8_t keyCode)
{
    State& s = *m_state;
    bool found = false;
    if (keyCode == 0)
        return false;   // no key a button's keyPress names (0 is what the other conditions have)
    s.root->ForEachClip([&](ClipInstance& clip) {
        if (found || !State::ShowsOnStage(clip))
            return;
        for (const auto& [depth, object] : clip.DisplayList()) {
            const bool candidate = object.button && object.visible && !found;
            const ButtonDefinition* button = candidate ? s.characters->Button(object.characterId) : nullptr;
            if (button != nullptr)
                for (const ButtonAction& action : button->actions)
                    if (action.keyPress == keyCode && !found) {
                        s.scripts->QueueBlock(clip, std::make_shared<const std::vector<uint8_t>>(action.actions));
                        found = true;
                    }
        }
    });
    s.scripts->RunQueued();
    return found;
}

// Finds the button under the pointer by drawing the stage into a one-pixel scratch surface.
std::optional<ButtonHit> CPlayer::ButtonAtPointer()
{
    State& s = *m_state;
    if (!s.root || !s.characters || !s.view.HasStage() || s.areaWidth <= 0 || s.areaHeight <= 0)
        return std::nullopt;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    std::optional<ButtonHit> hit = DrawStage(cr, s, s.areaWidth, s.areaHeight);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    if (hit && hit->depths.empty())
        return std::nullopt;
    return hit;
}

void CPlayer::PlayButtonSound(uint16_t buttonId, int slot)
{
    State& s = *m_state;
    if (!s.movie || !s.sounds || !s.root || &s.root->Movie() != s.movie.get())
        return;   // the sounds are of the movie put, not of one loaded over it
    auto it = s.movie->buttonSounds.find(buttonId);
    if (it != s.movie->buttonSounds.end() && it->second[static_cast<size_t>(slot)].soundId != 0)
        s.sounds->StartSound(it->second[static_cast<size_t>(slot)]);
}

// The button under the pointer plays its sound for the event and runs its actions for the
// condition on the clip that holds it.
void CPlayer::RunButtonEvent(uint8_t condition, int soundSlot)
{
    State& s = *m_state;
    const std::optional<ButtonHit> hit = ButtonAtPointer();
    if (!hit)
        return;
    PlayButtonSound(hit->buttonId, soundSlot);
    s.ShowButtonState(*hit, condition == kConditionPress ? kButtonStateDown : kButtonStateOver);
    RunButtonActions(*hit, condition);
}

// The button's actions for the condition run on the clip that holds it, in their order.
void CPlayer::RunButtonActions(const ButtonHit& hit, uint8_t condition)
{
    State& s = *m_state;
    s.StartCall();
    QueueButtonActions(hit, condition);
    if (s.scripts)
        s.scripts->RunQueued();
}

void CPlayer::QueueButtonActions(const ButtonHit& hit, uint8_t condition)
{
    State& s = *m_state;
    ClipInstance* owner = s.OwnerOf(hit);
    const ButtonDefinition* button = owner ? s.CacheFor(owner->Movie()).Button(hit.buttonId) : nullptr;
    if (owner == nullptr || button == nullptr || !s.scripts)
        return;
    for (const ButtonAction& action : button->actions)
        if (action.conditions & condition)
            s.scripts->QueueBlock(*owner, std::make_shared<const std::vector<uint8_t>>(action.actions));
    // Then the method scripts gave the Button object for that transition.
    const DisplayObject* placed = owner->ObjectAt(hit.depths.back());
    avm1::Object* object = placed && placed->button ? placed->button->ExistingScriptObject() : nullptr;
    if (const char* method = ButtonMethod(condition); object && method)
        s.scripts->QueueHandler(object, method);
}

// Mouse events every clip hears.
void CPlayer::RunClipEvent(uint32_t event, const char* method)
{
    State& s = *m_state;
    if (!s.scripts)
        return;
    s.StartCall();
    s.scripts->QueueEventForAll(event, method);
    s.scripts->RunQueued();
}

void CPlayer::Render(cairo_t* cr, int width, int height) const
{
    State& s = *m_state;
    s.areaWidth = width;
    s.areaHeight = height;
    cairo_save(cr);
    SetSourceRgb(cr, s.Background());
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    if (s.root && s.characters && s.view.HasStage())
        DrawStage(cr, s, width, height);
    if (!s.soundName.empty()) {
        // The built-in sound player's panel: the sound's name and whether it plays.
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, 12, 24);
        cairo_show_text(cr, s.soundName.c_str());
        const bool playing = s.mixer.IsPlaying(kPreviewSoundKey);
        const double length = s.previewSound ? s.previewSound->Seconds() : 0;
        const std::string state = std::string(playing ? "Playing" : "Stopped") + "  " +
                                  SoundClockText(playing ? s.mixer.PlayedSeconds(kPreviewSoundKey) : 0) + " / " +
                                  SoundClockText(length);
        cairo_move_to(cr, 12, 44);
        cairo_show_text(cr, state.c_str());
    }
    cairo_restore(cr);
}

std::vector<std::string> CPlayer::TraceLog() const
{
    if (!m_state->scripts)
        return {};
    const auto& lines = m_state->scripts->TraceLines();
    return {lines.begin(), lines.end()};
}

double CPlayer::ScriptSeconds() const { return m_state->scripts ? m_state->scripts->ScriptSeconds() : 0; }

void CPlayer::SetScriptWarnings(bool on) { m_state->scriptWarnings = on; }

void CPlayer::SetScriptOutside(std::shared_ptr<ScriptOutside> outside) { m_state->outside = std::move(outside); }

void CPlayer::ClearTraceLog()
{
    if (m_state->scripts)
        m_state->scripts->ClearTrace();
}

const std::string& CPlayer::SoundName() const { return m_state->soundName; }

bool CPlayer::IsSoundPlaying() const { return m_state->mixer.IsPlaying(kPreviewSoundKey); }

}  // namespace rwplayer
