// The values of ActionScript 1/2: undefined, null, booleans, numbers, strings and objects.
// Objects live in the machine's heap; a value only points at one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rwplayer::avm1 {

class Object;

struct Undefined {
    bool operator==(const Undefined&) const = default;
};
struct Null {
    bool operator==(const Null&) const = default;
};
// An array slot never written: reads as undefined, but a for-in loop skips it.
struct Hole {
    bool operator==(const Hole&) const = default;
};

class Value {
public:
    Value() = default;
    Value(Undefined) {}
    Value(Null v) : m_v(v) {}
    Value(Hole v) : m_v(v) {}
    Value(bool b) : m_v(b) {}
    Value(double n) : m_v(n) {}
    Value(int n) : m_v(static_cast<double>(n)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(Object* o) : m_v(o) { if (o == nullptr) m_v = Undefined{}; }

    bool IsUndefined() const { return std::holds_alternative<Undefined>(m_v) || IsHole(); }
    bool IsHole() const { return std::holds_alternative<Hole>(m_v); }
    bool IsNull() const { return std::holds_alternative<Null>(m_v); }
    bool IsNullish() const { return IsUndefined() || IsNull(); }
    bool IsBool() const { return std::holds_alternative<bool>(m_v); }
    bool IsNumber() const { return std::holds_alternative<double>(m_v); }
    bool IsString() const { return std::holds_alternative<std::string>(m_v); }
    bool IsObject() const { return std::holds_alternative<Object*>(m_v); }
    bool IsPrimitive() const { return !IsObject(); }

    bool Bool() const { return std::get<bool>(m_v); }
    double Number() const { return std::get<double>(m_v); }
    const std::string& String() const { return std::get<std::string>(m_v); }
    Object* AsObject() const { return IsObject() ? std::get<Object*>(m_v) : nullptr; }

private:
    std::variant<Undefined, Null, Hole, bool, double, std::string, Object*> m_v;
};

// How a number reads as text in the Flash Player: 15 significant digits, plain notation for
// exponents from -5 to 14, "1e+21" style otherwise.
std::string NumberToText(double n);
// A number read from text as the player reads it: leading blanks allowed, hexadecimal with
// "0x" and octal with a leading "0" (version 6 and up, both only without leading blanks),
// a text of blanks is NaN from version 5 and 0 before.
double TextToNumber(const std::string& text, int version);
// A frame number or depth from a number: NaN is 0, the rest clamped to +-2^30.
int ClampToInt(double n);
// ToInt32 of ECMAScript.
int32_t ToInt32(double n);
// A percentage as the factor a colour transform keeps it in (_alpha, Color.setTransform):
// 16-bit fixed point with 8 bits of fraction, cut toward zero and wrapped.
inline float ColorFactor(double percent)
{
    return static_cast<float>(static_cast<int16_t>(ToInt32(percent * 2.56))) / 256;
}

}  // namespace rwplayer::avm1
