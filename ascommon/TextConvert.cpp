// UTF-8 to locale code set conversion shared by both script libraries: the platform's
// conversion with '?' for each ill-formed sequence and each character the code set
// cannot hold, handed out in the forms the libraries need.
#include "TextConvert.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "TextCodeSet.h"

namespace {

char* CopyOut(const std::string& text)
{
    char* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (block == nullptr) return nullptr;
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

}  // namespace

std::string Utf8ToCodeset(std::string_view utf8, const char* codeset)
{
    return rwplat::ConvertText(utf8, "UTF-8", codeset == nullptr ? "" : codeset,
                               rwplat::Replacement::kQuestionMarkPerSequence);
}

std::string Utf8ToAnsiString(std::string_view utf8)
{
    return rwplat::Utf8ToLocale(utf8, rwplat::Replacement::kQuestionMarkPerSequence);
}

char* Utf8ToAnsi(const char* utf8, std::size_t length)
{
    try {
        if (utf8 == nullptr) length = 0;
        return CopyOut(Utf8ToAnsiString(std::string_view(utf8 == nullptr ? "" : utf8, length)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* Utf8ToAnsi(const char* utf8)
{
    return Utf8ToAnsi(utf8, utf8 == nullptr ? 0 : std::strlen(utf8));
}

void FreeAnsiText(char* text)
{
    std::free(text);
}
