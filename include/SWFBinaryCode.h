// A block of bytes (action records, clip actions, ABC) that either points into a tag's
// raw body (not owned) or holds a block of its own (owned, freed with the object).
#pragma once

#include "BrimcastApi.h"

#include <cstdint>

class BRIMCAST_API SWF_BinaryCode {
public:
    SWF_BinaryCode() = default;
    SWF_BinaryCode(const SWF_BinaryCode&) = delete;
    SWF_BinaryCode& operator=(const SWF_BinaryCode&) = delete;
    ~SWF_BinaryCode();

    // Frees an owned block: pointer becomes null, answers true. Otherwise answers false and
    // changes nothing. Length and owned flag stay as they are.
    bool Free();

    // Points the block at bytes it does not own (after Free).
    void SetBorrowed(const unsigned char* data, int32_t length);
    // Copies bytes into a new owned block (after Free); a null or empty source leaves it empty.
    void SetCopy(const unsigned char* data, int32_t length);

    unsigned char* m_data = nullptr;
    int32_t m_length = 0;
    uint8_t m_owned = 0;
};
