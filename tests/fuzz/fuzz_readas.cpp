// Fuzz target for ReadAS: any bytes as an action block of any kind, SWF versions 5 to 10
// and every output mode. The last input byte chooses kind, version and mode, so raw
// action streams work as seeds unchanged.
#include "Quillon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20)) return 0;
    const unsigned selector = data[size - 1];
    const int kind = static_cast<int>(selector % 3);
    const int version = 5 + static_cast<int>((selector / 3) % 6);
    const int mode = static_cast<int>((selector / 18) % 3);

    // an exact-size copy, so any read past the block is caught
    const size_t length = size - 1;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[length == 0 ? 1 : length]);
    if (length > 0) std::memcpy(bytes.get(), data, length);

    char* text = ReadAS(bytes.get(), static_cast<int>(length), kind, version, mode);
    if (text != nullptr) {
        // the text and its ten zero bytes must be readable
        const size_t n = std::strlen(text);
        volatile char sink = 0;
        for (size_t k = 0; k < 10; ++k) sink = static_cast<char>(sink | text[n + k]);
        (void)sink;
        FreeAS(text);
    }
    return 0;
}
