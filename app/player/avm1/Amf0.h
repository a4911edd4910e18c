// Values written as AMF0, the format NetConnection calls, LocalConnection messages and
// SharedObject data take, and read back. Writing never calls a getter: a property with one
// is written as undefined. A registered class's objects go as typed objects under their
// last alias; an object met again goes as a reference to its first writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Value.h"

namespace rwplayer::avm1 {

class Machine;

using AmfBytes = std::vector<uint8_t>;

class Amf0Writer {
public:
    // A written image never grows past this; a value that would is not written.
    static constexpr size_t kMaxBytes = 16u << 20;

    // denseArraysStrict: an array with no named properties goes as a strict array (as
    // calls and messages send them); otherwise every array goes with its names (as shared
    // objects keep them).
    explicit Amf0Writer(Machine& machine, bool denseArraysStrict = true)
        : m(machine), m_denseArraysStrict(denseArraysStrict)
    {
    }
    // Appends a value; false once the image went past its bound (the writing is then void).
    bool Write(const Value& v);
    void WriteU8(uint8_t b) { bytes.push_back(b); }
    void WriteU16(uint16_t n);
    void WriteU32(uint32_t n);
    void WriteDouble(double n);
    // A name: a length in 16 bits, then UTF-8 (cut to 65535 bytes).
    void WriteName(const std::string& text);
    bool Full() const { return m_full; }

    AmfBytes bytes;

private:
    void WriteValue(const Value& v, int depth);
    void WriteObject(Object* o, int depth);
    void WriteProperties(Object* o, const std::vector<std::string>& names, int depth);
    bool WriteReference(Object* o);
    // The class name the object goes under, or none for a plain object.
    std::optional<std::string> TypedName(Object* o);

    Machine& m;
    std::vector<Object*> m_written;
    bool m_denseArraysStrict;
    bool m_full = false;
};

class Amf0Reader {
public:
    Amf0Reader(Machine& machine, const AmfBytes& bytes, size_t at = 0) : m(machine), m_bytes(bytes), m_at(at) {}
    // The next value; none when the image ends or is malformed.
    std::optional<Value> Read();
    size_t Position() const { return m_at; }
    // The parts of a message around the values: bytes passed over, a big-endian number of
    // 1 to 4 bytes, a name (its length in 16 bits first). False or none past the end.
    bool Skip(size_t n);
    std::optional<uint32_t> Number(int bytes) { return U(bytes); }
    std::optional<std::string> Name();

private:
    std::optional<Value> ReadValue(int depth);
    std::optional<Value> ReadText(uint8_t marker);
    std::optional<Value> ReadDate();
    std::optional<Value> ReadStrictArray(int depth);
    std::optional<Value> ReadObject(uint8_t marker, int depth);
    bool ReadProperties(Object* into, int depth);
    Value Counted(const Value& v);
    bool Take(size_t n) { return m_at <= m_bytes.size() && m_bytes.size() - m_at >= n; }
    std::optional<uint32_t> U(int bytes);
    std::optional<double> Double();
    std::optional<std::string> Text(size_t length);

    Machine& m;
    const AmfBytes& m_bytes;
    size_t m_at;
    std::vector<Object*> m_read;
};


}  // namespace rwplayer::avm1
