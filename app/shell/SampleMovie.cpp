// Writes a small movie for trying the program out: a blue stage with one orange
// rectangle placed on it for a frame. Usage: make_sample_movie <output.swf>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bits written most significant first, as the movie format packs rectangles and shapes.
class BitWriter {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_current = static_cast<uint8_t>((m_current << 1) | ((value >> i) & 1u));
            if (++m_used == 8)
                Flush();
        }
    }
    void PutSigned(int32_t value, int count) { Put(static_cast<uint32_t>(value) & ((1u << count) - 1u), count); }
    Bytes Finish()
    {
        if (m_used != 0) {
            m_current = static_cast<uint8_t>(m_current << (8 - m_used));
            Flush();
        }
        return m_bytes;
    }

private:
    void Flush()
    {
        m_bytes.push_back(m_current);
        m_current = 0;
        m_used = 0;
    }
    Bytes m_bytes;
    uint8_t m_current = 0;
    int m_used = 0;
};

void PutU16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

Bytes Rect(int xMin, int xMax, int yMin, int yMax)
{
    BitWriter bits;
    bits.Put(15, 5);
    bits.PutSigned(xMin, 15);
    bits.PutSigned(xMax, 15);
    bits.PutSigned(yMin, 15);
    bits.PutSigned(yMax, 15);
    return bits.Finish();
}

Bytes Tag(unsigned code, const Bytes& body)
{
    Bytes out;
    if (body.size() < 63) {
        PutU16(out, (code << 6) | static_cast<unsigned>(body.size()));
    } else {
        PutU16(out, (code << 6) | 63);
        uint32_t length = static_cast<uint32_t>(body.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    Append(out, body);
    return out;
}

// DefineShape 1: a filled rectangle of width x height twips drawn from the origin.
Bytes RectangleShape(int width, int height)
{
    Bytes body;
    PutU16(body, 1);
    Append(body, Rect(0, width, 0, height));
    body.push_back(1);     // one fill style
    body.push_back(0x00);  // solid
    body.push_back(0xF0);
    body.push_back(0x90);
    body.push_back(0x20);
    body.push_back(0);  // no line styles
    BitWriter bits;
    bits.Put(1, 4);  // fill index bits
    bits.Put(0, 4);  // line index bits
    // Style change: fill 1.
    bits.Put(0, 1);
    bits.Put(0b00010, 5);
    bits.Put(1, 1);
    const int edges[][2] = {{width, 0}, {0, height}, {-width, 0}, {0, -height}};
    for (const auto& edge : edges) {
        bits.Put(1, 1);  // edge
        bits.Put(1, 1);  // straight
        bits.Put(15 - 2, 4);
        bits.Put(0, 1);  // not general: vertical or horizontal
        bool vertical = edge[0] == 0;
        bits.Put(vertical ? 1 : 0, 1);
        bits.PutSigned(vertical ? edge[1] : edge[0], 15);
    }
    bits.Put(0, 6);  // end of shape
    Append(body, bits.Finish());
    return Tag(2, body);
}

Bytes Movie()
{
    Bytes tags;
    Append(tags, Tag(9, {0x33, 0x66, 0x99}));  // background colour
    Append(tags, RectangleShape(4000, 2400));
    Bytes place = {0x06};  // PlaceObject2: has character and matrix
    PutU16(place, 1);     // depth
    PutU16(place, 1);     // character
    BitWriter matrix;
    matrix.Put(0, 1);
    matrix.Put(0, 1);
    matrix.Put(13, 5);
    matrix.PutSigned(2000, 13);
    matrix.PutSigned(1800, 13);
    Append(place, matrix.Finish());
    Append(tags, Tag(26, place));
    Append(tags, Tag(1, {}));  // show frame
    Append(tags, Tag(0, {}));  // end

    Bytes body = Rect(0, 8000, 0, 6000);
    body.push_back(0);
    body.push_back(12);  // 12 frames per second
    PutU16(body, 1);     // one frame
    Append(body, tags);
    Bytes movie = {'F', 'W', 'S', 6};
    uint32_t length = static_cast<uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        movie.push_back(static_cast<uint8_t>(length >> (8 * i)));
    Append(movie, body);
    return movie;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.swf>\n", argv[0]);
        return 2;
    }
    Bytes movie = Movie();
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    bool written = std::fwrite(movie.data(), 1, movie.size(), out) == movie.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
