// Base of the library's text-building classes: three text buffers, of which only
// buffer 0 ever reaches a class entry.
#pragma once

#include <string>

namespace Ostrelin {

class DecBase {
public:
    DecBase() = default;
    virtual ~DecBase() = default;
    DecBase(const DecBase&) = default;
    DecBase& operator=(const DecBase&) = default;

    // Copy of buffer 0, 1 or 2; any other index gives an empty text.
    std::string GetText(int index) const;
    // Buffer 0, 1 or 2 handed over, the buffer left empty; any other index gives an
    // empty text. For a writer whose text is taken once: no copy of a long text.
    std::string TakeText(int index);
    // Appends to buffer 0, 1 or 2; any other index does nothing.
    void AppendText(const std::string& text, int index);
    void AppendText(std::string&& text, int index);

protected:
    std::string m_text[3];
};

}  // namespace Ostrelin
