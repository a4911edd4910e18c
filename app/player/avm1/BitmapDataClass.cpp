// BitmapData keeps its pixels with the object; every method checks its arguments and the
// pixels as the Flash Player does: too few arguments, or pixels disposed, answer -1 and
// change nothing. Coordinates convert like numbers (NaN is 0), colours as 32-bit integers.
#include "BitmapDataClass.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <string>

#include "GeometryClasses.h"
#include "Machine.h"

namespace rwplayer::avm1 {

namespace {

// The bytes the live bitmaps of one machine may hold in all; a bitmap past it is not made.
constexpr size_t kPixelBudgetBytes = 512u << 20;

struct PixelBudget {
    size_t left = kPixelBudgetBytes;
};

// The pixels and the budget they return their bytes to.
struct BudgetedPixels : BitmapPixels {
    std::shared_ptr<PixelBudget> budget;
    size_t bytes = 0;
    ~BudgetedPixels() { budget->left += bytes; }
};

// Makes BitmapData objects within the budget.
struct BitmapMaker {
    explicit BitmapMaker(Object* prototype) : proto(prototype) {}
    Object* proto;
    std::shared_ptr<PixelBudget> budget = std::make_shared<PixelBudget>();

    // Null past the budget.
    Object* Make(Machine& m, int width, int height, bool transparent)
    {
        const size_t bytes = static_cast<size_t>(width) * height * sizeof(uint32_t);
        if (bytes > budget->left)
            return nullptr;
        auto pixels = std::make_shared<BudgetedPixels>();
        budget->left -= bytes;
        pixels->budget = budget;
        pixels->bytes = bytes;
        pixels->width = width;
        pixels->height = height;
        pixels->transparent = transparent;
        pixels->argb.assign(bytes / sizeof(uint32_t), 0);
        Object* o = m.NewObject(proto);
        o->className = "BitmapData";
        o->nativeData = std::shared_ptr<BitmapPixels>(pixels);
        return o;
    }
};

uint8_t Channel(uint32_t argb, int shift) { return static_cast<uint8_t>(argb >> shift); }

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

Value Failed() { return -1.0; }

// The geometry objects of flash.geom.
Object* NewRectangle(Machine& m, double x, double y, double width, double height)
{
    Object* rectangleClass = m.GetMember(m.GetMember(m.GetMember(m.global, "flash"), "geom"), "Rectangle").AsObject();
    Object* o = m.NewObject(rectangleClass ? m.Get(rectangleClass, "prototype").AsObject() : m.objectPrototype);
    m.Set(o, "x", x);
    m.Set(o, "y", y);
    m.Set(o, "width", width);
    m.Set(o, "height", height);
    return o;
}

using PixelsMethod = Value (*)(Machine&, BitmapPixels&, Args&);

// A method that needs at least count arguments and pixels not disposed.
void Method(Machine& m, Object* proto, const std::string& name, size_t count, PixelsMethod method)
{
    m.Method(proto, name, [count, method](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<BitmapPixels> pixels = PixelsOf(self.AsObject());
        if (pixels == nullptr || pixels->disposed || args.size() < count)
            return Failed();
        return method(m, *pixels, args);
    });
}

// A read-only property; -1 once the pixels are disposed.
void Getter(Machine& m, Object* proto, const std::string& name, PixelsMethod get)
{
    Object* getter = m.NewFunction([get](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<BitmapPixels> pixels = PixelsOf(self.AsObject());
        if (pixels == nullptr)
            return Value();
        if (pixels->disposed)
            return Failed();
        return get(m, *pixels, args);
    });
    Args args{Value(name), getter, Null{}};
    m.CallMethod(proto, "addProperty", args);
}

// A pixel as scripts read it: an opaque bitmap gives back what it holds (a copy of
// premultiplied pixels into it keeps their alpha), a transparent one unmultiplies.
uint32_t ReadBack(BitmapPixels& p, int x, int y)
{
    return p.transparent ? BitmapPixels::Unmultiply(p.At(x, y)) : p.At(x, y);
}

Value GetPixel(Machine& m, BitmapPixels& p, Args& args)
{
    const int x = m.ToInt(args[0]), y = m.ToInt(args[1]);
    return p.Inside(x, y) ? static_cast<double>(ReadBack(p, x, y) & 0xFFFFFF) : 0.0;
}

Value GetPixel32(Machine& m, BitmapPixels& p, Args& args)
{
    const int x = m.ToInt(args[0]), y = m.ToInt(args[1]);
    return p.Inside(x, y) ? static_cast<double>(static_cast<int32_t>(ReadBack(p, x, y))) : 0.0;
}

void Store(BitmapPixels& p, int x, int y, uint32_t argb)
{
    if (p.Inside(x, y))
        p.At(x, y) = p.transparent ? BitmapPixels::Premultiply(argb) : (argb | 0xFF000000u);
}

Value SetPixel(Machine& m, BitmapPixels& p, Args& args)
{
    const int x = m.ToInt(args[0]), y = m.ToInt(args[1]);
    if (p.Inside(x, y)) {
        const uint32_t alpha = BitmapPixels::Unmultiply(p.At(x, y)) & 0xFF000000u;
        Store(p, x, y, alpha | (static_cast<uint32_t>(m.ToInt(args[2])) & 0xFFFFFF));
    }
    return 0.0;
}

Value SetPixel32(Machine& m, BitmapPixels& p, Args& args)
{
    Store(p, m.ToInt(args[0]), m.ToInt(args[1]), static_cast<uint32_t>(m.ToInt(args[2])));
    return 0.0;
}

// A rectangle argument (a Rectangle or any object with its four fields), in whole pixels;
// false when one of the fields is missing.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
bool ReadRect(Machine& m, const Value& v, PixelRect& out)
{
    Object* o = v.AsObject();
    if (o == nullptr)
        return false;
    Value fields[4];
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i)
        if ((fields[i] = m.Get(o, names[i])).IsUndefined())
            return false;
    out.left = m.ToInt(fields[0]);
    out.top = m.ToInt(fields[1]);
    out.right = static_cast<int>(std::clamp<int64_t>(int64_t{out.left} + m.ToInt(fields[2]), INT32_MIN, INT32_MAX));
    out.bottom = static_cast<int>(std::clamp<int64_t>(int64_t{out.top} + m.ToInt(fields[3]), INT32_MIN, INT32_MAX));
    return true;
}

Value FillRect(Machine& m, BitmapPixels& p, Args& args)
{
    PixelRect r;
    if (!ReadRect(m, args[0], r))
        return Failed();
    const uint32_t colour = static_cast<uint32_t>(m.ToInt(args[1]));
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, p.height); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, p.width); ++x)
            Store(p, x, y, colour);
    return 0.0;
}

// colorTransform(rect, transform): -1 when done (as the Flash Player answers), -2 for a bad
// rectangle, -3 when the transform is not a ColorTransform.
Value ColorTransformPixels(Machine& m, BitmapPixels& p, Args& args)
{
    PixelRect r;
    if (!ReadRect(m, args[0], r))
        return -2.0;
    Object* transformClass =
        m.GetMember(m.GetMember(m.GetMember(m.global, "flash"), "geom"), "ColorTransform").AsObject();
    Object* t = args[1].AsObject();
    if (t == nullptr || transformClass == nullptr || !m.InstanceOf(t, transformClass))
        return -3.0;
    double multiply[4], offset[4];
    const char* channels[4] = {"alpha", "red", "green", "blue"};
    for (int i = 0; i < 4; ++i) {
        multiply[i] = m.ToNumber(m.Get(t, std::string(channels[i]) + "Multiplier"));
        offset[i] = m.ToNumber(m.Get(t, std::string(channels[i]) + "Offset"));
    }
    const auto apply = [&](uint32_t c, int i) {
        const double v = c * multiply[i] + offset[i];
        return v >= 255 ? 255u : v > 0 ? static_cast<uint32_t>(v) : 0u;
    };
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, p.height); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, p.width); ++x) {
            const uint32_t c = BitmapPixels::Unmultiply(p.At(x, y));
            Store(p, x, y, Pack(apply(Channel(c, 24), 0), apply(Channel(c, 16), 1), apply(Channel(c, 8), 2),
                                apply(Channel(c, 0), 3)));
        }
    return -1.0;
}

Value Dispose(Machine&, BitmapPixels& p, Args&)
{
    p.disposed = true;
    p.argb.clear();
    p.argb.shrink_to_fit();
    return Value();
}

// A point argument: its x and y in whole pixels, 0 for what is missing.
std::pair<int, int> ReadPoint(Machine& m, const Value& v)
{
    Object* o = v.AsObject();
    return o ? std::pair{m.ToInt(m.Get(o, "x")), m.ToInt(m.Get(o, "y"))} : std::pair{0, 0};
}

uint32_t ScaleChannels(uint32_t argb, uint32_t by)
{
    return Pack(Channel(argb, 24) * by >> 8, Channel(argb, 16) * by >> 8, Channel(argb, 8) * by >> 8,
                Channel(argb, 0) * by >> 8);
}

// A premultiplied pixel drawn over another.
uint32_t Over(uint32_t top, uint32_t below)
{
    const uint32_t rest = 256 - Channel(top, 24);
    const auto channel = [&](int shift) { return Channel(top, shift) + (Channel(below, shift) * rest >> 8); };
    return Pack(std::min(255u, channel(24)), std::min(255u, channel(16)), std::min(255u, channel(8)),
                std::min(255u, channel(0)));
}

// copyPixels(source, rect, point[, alphaBitmap, alphaPoint[, mergeAlpha]]): a transparent
// alpha bitmap (not disposed) scales what is copied by its alpha; an opaque target, or mergeAlpha, draws
// the copy over what was there instead of replacing it.
Value CopyPixels(Machine& m, BitmapPixels& p, Args& args)
{
    const std::shared_ptr<BitmapPixels> source = PixelsOf(args[0].AsObject());
    if (source == nullptr)
        return -2.0;
    if (source->disposed)
        return -3.0;
    PixelRect r;
    if (!ReadRect(m, args[1], r))
        return -4.0;
    const auto [toX, toY] = ReadPoint(m, args[2]);
    std::shared_ptr<BitmapPixels> mask = args.size() >= 5 ? PixelsOf(args[3].AsObject()) : nullptr;
    if (mask && (mask->disposed || !mask->transparent))
        mask = nullptr;
    const auto [maskX, maskY] = mask ? ReadPoint(m, args[4]) : std::pair{0, 0};
    const bool over = !p.transparent || (args.size() >= 6 && m.ToBoolean(args[5]));
    const std::vector<uint32_t> from = source->argb;   // the source may be the target
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, source->height); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, source->width); ++x) {
            const int64_t tx = int64_t{toX} + x - r.left, ty = int64_t{toY} + y - r.top;
            if (tx < 0 || ty < 0 || tx >= p.width || ty >= p.height)
                continue;
            uint32_t pixel = from[static_cast<size_t>(y) * source->width + x];
            if (mask) {
                const int64_t mx = int64_t{maskX} + x - r.left, my = int64_t{maskY} + y - r.top;
                const bool inside = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height;
                pixel = ScaleChannels(pixel, inside ? Channel(mask->At(int(mx), int(my)), 24) : 0);
            }
            uint32_t& target = p.At(int(tx), int(ty));
            target = over ? Over(pixel, target) : pixel;
            if (!p.transparent)
                target |= 0xFF000000u;
        }
    }
    return 0.0;
}

// getColorBoundsRect(mask, colour[, findColour]): the bounds of the pixels whose masked colour
// is (or, with findColour false, is not) the colour. In a transparent bitmap a mask of 0
// finds every pixel; an opaque one compares colours without alpha.
Value ColorBounds(Machine& m, BitmapPixels& p, Args& args)
{
    const uint32_t mask = static_cast<uint32_t>(m.ToInt(args[0])), colour = static_cast<uint32_t>(m.ToInt(args[1]));
    const bool find = args.size() < 3 || m.ToBoolean(args[2]);
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool same = p.transparent ? mask == 0 || (BitmapPixels::Unmultiply(p.At(x, y)) & mask) == colour
                                            : (p.At(x, y) & mask & 0xFFFFFF) == (colour & 0xFFFFFF);
            if (same == find) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        return NewRectangle(m, 0, 0, 0, 0);
    return NewRectangle(m, left, top, right - left + 1, bottom - top + 1);
}

// A point argument that must have both its fields, of its own.
bool ReadStrictPoint(Machine& m, const Value& v, std::pair<int, int>& out)
{
    Object* o = v.AsObject();
    if (o == nullptr || m.FindOwn(o, "x") == nullptr || m.FindOwn(o, "y") == nullptr)
        return false;
    out = ReadPoint(m, v);
    return true;
}

// hitTest(firstPoint, firstAlphaThreshold, secondObject[, secondPoint, secondAlphaThreshold]):
// whether a point, a rectangle or another bitmap meets pixels at or above the threshold.
Value HitTest(Machine& m, BitmapPixels& p, Args& args)
{
    std::pair<int, int> at;
    if (!ReadStrictPoint(m, args[0], at))
        return -2.0;
    const auto alphaAt = [](BitmapPixels& b, int64_t x, int64_t y) -> int {
        return x >= 0 && y >= 0 && x < b.width && y < b.height ? Channel(b.At(int(x), int(y)), 24) : -1;
    };
    const int threshold = m.ToInt(args[1]);
    if (const std::shared_ptr<BitmapPixels> other = PixelsOf(args[2].AsObject())) {
        if (other->disposed)
            return -3.0;
        std::pair<int, int> otherAt{0, 0};
        if (args.size() >= 4 && !ReadStrictPoint(m, args[3], otherAt))
            return -4.0;
        const int otherThreshold = args.size() >= 5 ? m.ToInt(args[4]) : 1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int64_t ox = int64_t{x} + at.first - otherAt.first, oy = int64_t{y} + at.second - otherAt.second;
                const int otherAlpha = alphaAt(*other, ox, oy);
                if (alphaAt(p, x, y) >= threshold && otherAlpha >= 0 && otherAlpha >= otherThreshold)
                    return true;
            }
        return false;
    }
    Object* second = args[2].AsObject();
    PixelRect r;
    std::pair<int, int> point;
    if (second && !m.Get(second, "width").IsUndefined() && ReadRect(m, args[2], r)) {
        for (int y = std::max(r.top, at.second); y < std::min<int64_t>(r.bottom, int64_t{at.second} + p.height); ++y)
            for (int x = std::max(r.left, at.first); x < std::min<int64_t>(r.right, int64_t{at.first} + p.width); ++x)
                if (alphaAt(p, int64_t{x} - at.first, int64_t{y} - at.second) >= threshold)
                    return true;
        return false;
    }
    if (!ReadStrictPoint(m, args[2], point))
        return -3.0;
    // A point never hits a pixel without alpha, whatever the threshold.
    const int alpha = alphaAt(p, int64_t{point.first} - at.first, int64_t{point.second} - at.second);
    return alpha > 0 && alpha >= threshold;
}

// The source, rectangle and point of copyChannel and merge: 0 when good, else the answer
// for a missing source (-2), a disposed one (-3) or a bad rectangle (-4).
struct SourceArea {
    std::shared_ptr<BitmapPixels> source;
    PixelRect rect;
    std::pair<int, int> to;
};
double ReadSourceArea(Machine& m, Args& args, SourceArea& out)
{
    out.source = PixelsOf(args[0].AsObject());
    if (out.source == nullptr)
        return -2;
    if (out.source->disposed)
        return -3;
    if (!ReadRect(m, args[1], out.rect))
        return -4;
    out.to = ReadPoint(m, args[2]);
    return 0;
}

// Each pixel of the area (clipped to both bitmaps) as stored, and its target's, which
// visit may change.
template <typename Visit>
void ForEachStoredSourcePixel(BitmapPixels& p, const SourceArea& a, Visit visit)
{
    const std::vector<uint32_t> from = a.source->argb;   // the source may be the target
    for (int y = std::max(a.rect.top, 0); y < std::min(a.rect.bottom, a.source->height); ++y)
        for (int x = std::max(a.rect.left, 0); x < std::min(a.rect.right, a.source->width); ++x) {
            const int64_t tx = int64_t{a.to.first} + x - a.rect.left, ty = int64_t{a.to.second} + y - a.rect.top;
            if (tx >= 0 && ty >= 0 && tx < p.width && ty < p.height)
                visit(from[static_cast<size_t>(y) * a.source->width + x], p.At(int(tx), int(ty)));
        }
}

// Each pixel of the area, unmultiplied, and its target's, whose new value (unmultiplied)
// combine gives.
template <typename Combine>
void ForEachSourcePixel(BitmapPixels& p, const SourceArea& a, Combine combine)
{
    ForEachStoredSourcePixel(p, a, [&p, &combine](uint32_t source, uint32_t& target) {
        const uint32_t value = combine(BitmapPixels::Unmultiply(source), BitmapPixels::Unmultiply(target));
        target = p.transparent ? BitmapPixels::Premultiply(value) : (value | 0xFF000000u);
    });
}

// The shift of a channel flag (1 red, 2 green, 4 blue, 8 alpha), or -1.
int ChannelShift(int flag)
{
    switch (flag) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
    }
}

// copyChannel(source, rect, point, sourceChannel, destChannel): -1 when done; a source
// channel that is not one channel gives 0, a target channel that is not one is left.
Value CopyChannel(Machine& m, BitmapPixels& p, Args& args)
{
    SourceArea area;
    if (const double error = ReadSourceArea(m, args, area); error != 0)
        return error;
    const int from = ChannelShift(m.ToInt(args[3])), to = ChannelShift(m.ToInt(args[4]));
    if (to < 0)
        return -1.0;
    ForEachSourcePixel(p, area, [from, to](uint32_t source, uint32_t target) {
        const uint32_t value = from < 0 ? 0 : Channel(source, from);
        return (target & ~(0xFFu << to)) | value << to;
    });
    return -1.0;
}

// draw(source[, matrix, colorTransform, blendMode, clipRect, smoothing]) of another
// bitmap: each pixel within the clip rectangle whose centre the matrix maps back inside the
// source takes the source's nearest pixel over it (alpha blended). A matrix that cannot be
// inverted draws nothing.
Value Draw(Machine& m, BitmapPixels& p, Args& args)
{
    const std::shared_ptr<BitmapPixels> shown = PixelsOf(args[0].AsObject());
    if (shown == nullptr || shown->disposed)
        return Value();
    const BitmapPixels source = *shown;   // a copy: a bitmap may draw itself
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    if (Object* matrix = Arg(args, 1).AsObject()) {
        const auto field = [&](const char* name, double otherwise) {
            const Value v = m.Get(matrix, name);
            return v.IsUndefined() ? otherwise : m.ToNumber(v);
        };
        a = field("a", 1), b = field("b", 0), c = field("c", 0), d = field("d", 1), tx = field("tx", 0), ty = field("ty", 0);
    }
    const double det = a * d - b * c;
    if (!std::isfinite(det) || det == 0 || !std::isfinite(tx) || !std::isfinite(ty))
        return Value();
    PixelRect clip{0, 0, p.width, p.height};
    if (PixelRect given; ReadRect(m, Arg(args, 4), given))
        clip = {std::max(given.left, 0), std::max(given.top, 0), std::min(given.right, p.width),
                std::min(given.bottom, p.height)};
    for (int y = clip.top; y < clip.bottom; ++y)
        for (int x = clip.left; x < clip.right; ++x) {
            const double px = x + 0.5 - tx, py = y + 0.5 - ty;
            const double sx = std::floor((d * px - c * py) / det), sy = std::floor((a * py - b * px) / det);
            if (!(sx >= 0 && sy >= 0 && sx < source.width && sy < source.height))
                continue;
            const uint32_t over = source.argb[static_cast<size_t>(sy) * source.width + static_cast<size_t>(sx)];
            const uint32_t under = p.At(x, y), keep = 255 - Channel(over, 24);
            const auto blend = [&](int shift) { return Channel(over, shift) + (Channel(under, shift) * keep + 127) / 255; };
            const uint32_t blended = Pack(blend(24), blend(16), blend(8), blend(0));
            p.At(x, y) = p.transparent ? blended : (blended | 0xFF000000u);
        }
    return Value();
}

// merge(source, rect, point, red, green, blue, alpha multipliers): each channel
// (source * multiplier + target * (256 - multiplier)) / 256, multipliers within 0..256 (the
// alpha's 256 when not given).
Value Merge(Machine& m, BitmapPixels& p, Args& args)
{
    SourceArea area;
    if (const double error = ReadSourceArea(m, args, area); error != 0)
        return error;
    uint32_t multiplier[4];   // alpha, red, green, blue
    for (int i = 0; i < 4; ++i) {
        const size_t index = i == 0 ? 6 : 2 + i;
        multiplier[i] = index < args.size() ? static_cast<uint32_t>(std::clamp(m.ToInt(args[index]), 0, 256)) : 256;
    }
    ForEachSourcePixel(p, area, [&multiplier](uint32_t source, uint32_t target) {
        const auto mix = [&](int i, int shift) {
            return (Channel(source, shift) * multiplier[i] + Channel(target, shift) * (256 - multiplier[i])) >> 8;
        };
        return Pack(mix(0, 24), mix(1, 16), mix(2, 8), mix(3, 0));
    });
    return -1.0;
}

// noise(seed[, low, high, channels, grayScale]): every pixel from the Park-Miller
// generator, one draw per channel in the order red, green, blue (or one grey) then alpha;
// a seed of 0 or below starts from 1 - seed. An opaque bitmap takes no alpha draws.
Value Noise(Machine& m, BitmapPixels& p, Args& args)
{
    const int64_t seed = m.ToInt(args[0]);
    uint64_t state = static_cast<uint64_t>(seed <= 0 ? 1 - seed : seed);
    const int low = args.size() > 1 ? std::clamp(m.ToInt(args[1]), 0, 255) : 0;
    const int high = args.size() > 2 ? std::clamp(m.ToInt(args[2]), 0, 255) : 255;
    int channels = args.size() > 3 ? m.ToInt(args[3]) : 7;
    const bool grey = args.size() > 4 && m.ToBoolean(args[4]);
    if (!p.transparent)
        channels &= 7;
    const auto draw = [&]() -> uint32_t {
        state = state * 16807 % 2147483647;
        return high < low ? low : static_cast<uint32_t>(low + state % static_cast<uint64_t>(high - low + 1));
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            if (grey) {
                r = g = b = draw();
            } else {
                r = channels & 1 ? draw() : 0;
                g = channels & 2 ? draw() : 0;
                b = channels & 4 ? draw() : 0;
            }
            const uint32_t a = channels & 8 ? draw() : 255;
            Store(p, x, y, Pack(a, r, g, b));
        }
    return 0.0;
}

// threshold(source, rect, point, operation, threshold[, colour, mask, copySource]): the
// number of pixels whose stored value, masked, compares true with the masked threshold;
// those take the colour, the others the source pixel when copySource is true. An
// operation that is not one of the six compares as "<".
Value Threshold(Machine& m, BitmapPixels& p, Args& args)
{
    SourceArea area;
    if (const double error = ReadSourceArea(m, args, area); error != 0)
        return error;
    const std::string operation = m.ToString(args[3]);
    const uint32_t mask = args.size() > 6 ? static_cast<uint32_t>(m.ToInt(args[6])) : 0xFFFFFFFFu;
    const uint32_t threshold = static_cast<uint32_t>(m.ToInt(args[4])) & mask;
    const uint32_t colour = BitmapPixels::Premultiply(args.size() > 5 ? static_cast<uint32_t>(m.ToInt(args[5])) : 0);
    const bool copySource = args.size() > 7 && m.ToBoolean(args[7]);
    const auto passes = [&operation, threshold](uint32_t v) {
        if (operation == "==") return v == threshold;
        if (operation == "!=") return v != threshold;
        if (operation == "<=") return v <= threshold;
        if (operation == ">") return v > threshold;
        if (operation == ">=") return v >= threshold;
        return v < threshold;
    };
    double count = 0;
    ForEachStoredSourcePixel(p, area, [&](uint32_t source, uint32_t& target) {
        if (passes(source & mask)) {
            target = colour;
            ++count;
        } else if (copySource) {
            target = source;
        }
    });
    return count;
}

// paletteMap(source, rect, point, red[, green, blue, alpha]): each pixel the sum of what
// the four arrays give for its channels (unmultiplied); a channel without an array keeps
// its value, an array without the entry gives 0.
Value PaletteMap(Machine& m, BitmapPixels& p, Args& args)
{
    SourceArea area;
    if (const double error = ReadSourceArea(m, args, area); error != 0)
        return error;
    constexpr int kShifts[4] = {16, 8, 0, 24};   // red, green, blue, alpha
    std::vector<uint32_t> tables[4];
    for (int i = 0; i < 4; ++i) {
        const size_t index = 3 + i;
        Object* array = index < args.size() ? args[index].AsObject() : nullptr;
        tables[i].resize(256);
        for (uint32_t c = 0; c < 256; ++c)
            tables[i][c] = array ? static_cast<uint32_t>(m.ToInt(m.Get(array, std::to_string(c)))) : c << kShifts[i];
    }
    ForEachSourcePixel(p, area, [&tables, &kShifts](uint32_t source, uint32_t) {
        uint32_t sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += tables[i][Channel(source, kShifts[i])];
        return sum;
    });
    return -1.0;
}

// The area source and target share, in target pixels.
struct SharedArea {
    int sourceLeft = 0, sourceTop = 0, targetLeft = 0, targetTop = 0, width = 0, height = 0;
};
SharedArea Shared(const BitmapPixels& p, const SourceArea& a)
{
    SharedArea s;
    int left = std::max(a.rect.left, 0), top = std::max(a.rect.top, 0);
    const int right = std::min(a.rect.right, a.source->width), bottom = std::min(a.rect.bottom, a.source->height);
    int64_t tx = int64_t{a.to.first} + left - a.rect.left, ty = int64_t{a.to.second} + top - a.rect.top;
    const int64_t skipX = std::max<int64_t>(0, -tx), skipY = std::max<int64_t>(0, -ty);
    left += static_cast<int>(std::min<int64_t>(skipX, INT32_MAX / 2));
    top += static_cast<int>(std::min<int64_t>(skipY, INT32_MAX / 2));
    tx += skipX;
    ty += skipY;
    s.width = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(right - left, p.width - tx)));
    s.height = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(bottom - top, p.height - ty)));
    if (s.width > 0 && s.height > 0) {
        s.sourceLeft = left;
        s.sourceTop = top;
        s.targetLeft = static_cast<int>(tx);
        s.targetTop = static_cast<int>(ty);
    }
    return s;
}

// pixelDissolve(source, rect, point, seed, count[, colour]): the area's first pixel and
// then count more in an order that reaches each one once before any repeats; they take
// the colour when the source is this bitmap, else the source's pixel. The answer is the
// seed to go on from. Areas one pixel wide or high are left as they are.
Value PixelDissolve(Machine& m, BitmapPixels& p, Args& args, const Value& self)
{
    SourceArea area;
    if (const double error = ReadSourceArea(m, args, area); error != 0)
        return error;
    const int32_t seed = m.ToInt(args[3]);
    const uint32_t count = static_cast<uint32_t>(m.ToInt(args[4]));
    const bool fill = PixelsOf(self.AsObject()).get() == area.source.get();
    const uint32_t colour = args.size() > 5 ? static_cast<uint32_t>(m.ToInt(args[5])) : 0;
    const SharedArea s = Shared(p, area);
    if (s.width < 2 || s.height < 2)
        return seed;
    const std::vector<uint32_t> from = area.source->argb;
    const auto dissolve = [&](uint64_t index) {
        const int x = static_cast<int>(index % s.width), y = static_cast<int>(index / s.width);
        if (fill)
            Store(p, s.targetLeft + x, s.targetTop + y, colour);
        else
            p.At(s.targetLeft + x, s.targetTop + y) =
                from[static_cast<size_t>(s.sourceTop + y) * area.source->width + s.sourceLeft + x];
    };
    // The other pixels in a full-period sequence modulo a power of two, skipping what lies
    // past the area: state k is pixel k + 1.
    const uint64_t others = static_cast<uint64_t>(s.width) * s.height - 1;
    uint64_t modulus = 1;
    while (modulus < others)
        modulus <<= 1;
    uint64_t state = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) + others - 1) % others;
    const auto advance = [&] {
        do
            state = (state * 5 + 1) & (modulus - 1);
        while (state >= others);
    };
    dissolve(0);
    if (count == 0)
        return seed;
    const uint64_t steps = count < others ? count : others + count % others;
    for (uint64_t i = 0; i < steps; ++i) {
        advance();
        if (i < others)
            dissolve(state + 1);
    }
    return static_cast<double>(state + 1);
}

Value Scroll(Machine& m, BitmapPixels& p, Args& args)
{
    const int dx = m.ToInt(args[0]), dy = m.ToInt(args[1]);
    const std::vector<uint32_t> from = p.argb;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int64_t sx = int64_t{x} - dx, sy = int64_t{y} - dy;
            if (sx >= 0 && sy >= 0 && sx < p.width && sy < p.height)
                p.At(x, y) = from[static_cast<size_t>(sy) * p.width + sx];
        }
    return 0.0;
}

// floodFill: 1 when it changed the pixel at the point and those of its colour it reaches.
Value FloodFill(Machine& m, BitmapPixels& p, Args& args)
{
    const int x0 = m.ToInt(args[0]), y0 = m.ToInt(args[1]);
    if (!p.Inside(x0, y0))
        return 0.0;
    const uint32_t colour = static_cast<uint32_t>(m.ToInt(args[2]));
    const uint32_t stored = p.transparent ? BitmapPixels::Premultiply(colour) : (colour | 0xFF000000u);
    const uint32_t old = p.At(x0, y0);
    if (old == stored)
        return 0.0;
    std::vector<std::pair<int, int>> todo{{x0, y0}};
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (!p.Inside(x, y) || p.At(x, y) != old)
            continue;
        p.At(x, y) = stored;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return 1.0;
}


// compare: 0 for the same pixels, else a bitmap of the differences: where the colours differ,
// their difference opaque; where only the alphas do, white with their difference as alpha.
Value Difference(Machine& m, BitmapMaker& maker, BitmapPixels& a, BitmapPixels& b)
{
    Object* result = nullptr;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = BitmapPixels::Unmultiply(a.At(x, y)), q = BitmapPixels::Unmultiply(b.At(x, y));
            if (p == q)
                continue;
            if (result == nullptr && (result = maker.Make(m, a.width, a.height, true)) == nullptr)
                return Value();
            const auto minus = [&](int shift) { return static_cast<uint32_t>(Channel(p, shift) - Channel(q, shift)) & 0xFF; };
            const uint32_t diff = (p & 0xFFFFFF) != (q & 0xFFFFFF) ? Pack(0xFF, minus(16), minus(8), minus(0))
                                                                   : Pack(minus(24), 0xFF, 0xFF, 0xFF);
            PixelsOf(result)->At(x, y) = BitmapPixels::Premultiply(diff);
        }
    return result ? Value(result) : Value(0.0);
}

}  // namespace

// Premultiplying rounds to the nearest (it never meets a half); going back rounds a half down.
uint32_t BitmapPixels::Premultiply(uint32_t argb)
{
    const uint32_t a = Channel(argb, 24);
    const auto times = [a](uint32_t c) { return (2 * c * a + 255) / 510; };
    return Pack(a, times(Channel(argb, 16)), times(Channel(argb, 8)), times(Channel(argb, 0)));
}

uint32_t BitmapPixels::Unmultiply(uint32_t premultiplied)
{
    const uint32_t a = Channel(premultiplied, 24);
    if (a == 0)
        return 0;
    const auto divided = [a](uint32_t c) {
        const uint32_t twice = 2 * c * 255;
        return twice <= a ? 0u : std::min(255u, (twice - a + 2 * a - 1) / (2 * a));
    };
    return Pack(a, divided(Channel(premultiplied, 16)), divided(Channel(premultiplied, 8)),
                divided(Channel(premultiplied, 0)));
}

Object* Package(Machine& m, Object* parent, const std::string& name)
{
    if (Object* known = m.Get(parent, name).AsObject())
        return known;
    Object* made = m.NewObject();
    m.SetHidden(parent, name, made);
    return made;
}

std::shared_ptr<BitmapPixels> PixelsOf(Object* o)
{
    return o && o->className == "BitmapData" ? std::static_pointer_cast<BitmapPixels>(o->nativeData) : nullptr;
}

void InstallBitmapDataClasses(Machine& m)
{
    if (m.Version() < 8)
        return;   // the flash packages came with version 8
    Object* flash = FlashPackage(m);

    Object* proto = m.NewObject();
    auto maker = std::make_shared<BitmapMaker>(proto);
    Object* constructor = m.NewFunction([](Machine&, Value, Args&) -> Value { return Value(); }, proto);
    constructor->nativeConstruct = [maker](Machine& m, Value, Args& args) -> Value {
        if (args.size() < 2)
            return Value();
        const double width = m.ToNumber(args[0]), height = m.ToNumber(args[1]);
        const bool large = m.Version() >= 10;
        const double side = large ? BitmapPixels::kMaxSide : 2880;
        if (!(width >= 1 && height >= 1 && width <= side && height <= side) ||
            (large && std::floor(width) * std::floor(height) > BitmapPixels::kMaxPixels))
            return Value();
        const bool transparent = args.size() < 3 || m.ToBoolean(args[2]);
        Object* o = maker->Make(m, static_cast<int>(width), static_cast<int>(height), transparent);
        if (o == nullptr)
            return Value();
        const uint32_t fill = args.size() < 4 ? 0xFFFFFFFFu : static_cast<uint32_t>(m.ToInt(args[3]));
        std::shared_ptr<BitmapPixels> pixels = PixelsOf(o);
        std::fill(pixels->argb.begin(), pixels->argb.end(),
                  transparent ? BitmapPixels::Premultiply(fill) : (fill | 0xFF000000u));
        return o;
    };
    m.SetHidden(proto, "constructor", constructor);
    m.SetHidden(Package(m, flash, "display"), "BitmapData", constructor);

    Getter(m, proto, "width", [](Machine&, BitmapPixels& p, Args&) -> Value { return static_cast<double>(p.width); });
    Getter(m, proto, "height", [](Machine&, BitmapPixels& p, Args&) -> Value { return static_cast<double>(p.height); });
    Getter(m, proto, "transparent", [](Machine&, BitmapPixels& p, Args&) -> Value { return p.transparent; });
    Getter(m, proto, "rectangle", [](Machine& m, BitmapPixels& p, Args&) -> Value {
        return NewRectangle(m, 0, 0, p.width, p.height);
    });
    Method(m, proto, "getPixel", 2, GetPixel);
    Method(m, proto, "getPixel32", 2, GetPixel32);
    Method(m, proto, "setPixel", 3, SetPixel);
    Method(m, proto, "setPixel32", 3, SetPixel32);
    Method(m, proto, "fillRect", 2, FillRect);
    Method(m, proto, "dispose", 0, Dispose);
    Method(m, proto, "copyPixels", 3, CopyPixels);
    Method(m, proto, "scroll", 2, Scroll);
    Method(m, proto, "colorTransform", 2, ColorTransformPixels);
    Method(m, proto, "getColorBoundsRect", 2, ColorBounds);
    Method(m, proto, "hitTest", 3, HitTest);
    Method(m, proto, "copyChannel", 5, CopyChannel);
    Method(m, proto, "merge", 6, Merge);
    Method(m, proto, "draw", 1, Draw);
    Method(m, proto, "noise", 1, Noise);
    Method(m, proto, "threshold", 5, Threshold);
    Method(m, proto, "paletteMap", 4, PaletteMap);
    m.Method(proto, "pixelDissolve", [](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<BitmapPixels> pixels = PixelsOf(self.AsObject());
        if (pixels == nullptr || pixels->disposed || args.size() < 5)
            return Failed();
        return PixelDissolve(m, *pixels, args, self);
    });
    m.Method(proto, "compare", [maker](Machine& m, Value self, Args& args) -> Value {
        const std::shared_ptr<BitmapPixels> pixels = PixelsOf(self.AsObject());
        if (pixels == nullptr || pixels->disposed || args.empty())
            return Failed();
        const std::shared_ptr<BitmapPixels> other = PixelsOf(args[0].AsObject());
        if (other == nullptr || other->disposed)
            return -2.0;
        if (other->width != pixels->width)
            return -3.0;
        if (other->height != pixels->height)
            return -4.0;
        return Difference(m, *maker, *pixels, *other);
    });
    Method(m, proto, "floodFill", 3, FloodFill);
    m.Method(proto, "clone", [maker](Machine& m, Value self, Args&) -> Value {
        const std::shared_ptr<BitmapPixels> pixels = PixelsOf(self.AsObject());
        if (pixels == nullptr || pixels->disposed)
            return Failed();
        Object* copy = maker->Make(m, pixels->width, pixels->height, pixels->transparent);
        if (copy)
            PixelsOf(copy)->argb = pixels->argb;
        return copy ? Value(copy) : Value();
    });
}

}  // namespace rwplayer::avm1
