// The three Perl-syntax patterns of the dispatcher, run on PCRE2. Each pattern is
// compiled once and freed when the library is unloaded.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "DecompileContext.h"

namespace quillon {

namespace {

// A pattern compiled once when the library loads; matching only reads it, so runs on
// several threads share it safely.
class CompiledPattern {
public:
    explicit CompiledPattern(const char* pattern) {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &errorOffset,
                               nullptr);
    }
    ~CompiledPattern() {
        if (m_code) pcre2_code_free(m_code);
    }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    bool Matches(std::string_view text) const {
        if (!m_code) return false;
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_code, nullptr);
        if (!data) return false;
        int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
        pcre2_match_data_free(data);
        return rc >= 0;
    }

private:
    pcre2_code* m_code = nullptr;
};

const CompiledPattern kNumberPattern("^[+-]?\\d+(?:\\.\\d*)?$");
const CompiledPattern kIdentifierPattern("^[_$a-zA-Z][_$a-zA-Z0-9]*$");
const CompiledPattern kZeroPattern("^\\s*0\\s*$");

}  // namespace

bool CDecompileContext::MatchNumberPattern(std::string_view text) { return kNumberPattern.Matches(text); }
bool CDecompileContext::MatchIdentifierPattern(std::string_view text) { return kIdentifierPattern.Matches(text); }
bool CDecompileContext::MatchZeroPattern(std::string_view text) { return kZeroPattern.Matches(text); }

}  // namespace quillon
