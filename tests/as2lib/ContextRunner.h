// Runs hand-built action records through one decompiler context, for tests that look
// at the value stack and the texts of single actions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AsmHelper.h"
#include "DecompileContext.h"

namespace asmh {

class ContextRun {
public:
    using Ctx = quillon::CDecompileContext;

    explicit ContextRun(const Asm& a, int version = 7, bool walk = true)
        : m_bytes(a.b), m_run(m_bytes.data(), static_cast<int>(m_bytes.size()), true) {
        ctx = std::make_unique<Ctx>(m_run, m_bytes.data(), static_cast<int>(m_bytes.size()), version, 0);
        if (walk) ctx->DecompileActionRange(nullptr, static_cast<int>(m_bytes.size()));
    }

    std::string Top() const {
        std::string t;
        ctx->m_valueStack.Top(t);
        return t;
    }
    std::string TopTag() const { return quillon::OriginText(ctx->TopOrigin()); }
    // Values bottom first.
    std::vector<std::string> Values() const {
        std::vector<std::string> out;
        for (int i = 0; i < ctx->m_valueStack.Count(); ++i) out.push_back(*ctx->m_valueStack.At(i));
        return out;
    }
    std::vector<std::string> Tags() const {
        std::vector<std::string> out;
        for (int i = 0; i < ctx->m_originTags.Count(); ++i) out.push_back(quillon::OriginText(ctx->m_originTags.At(i)));
        return out;
    }
    std::string Source() const { return ctx->m_source.Str(); }
    std::string Listing() const { return ctx->m_listing.Str(); }

private:
    // Must stay ahead of m_run: members are built in declaration order, and m_run is given a
    // pointer into this buffer. The context gets the same pointer.
    std::vector<uint8_t> m_bytes;
    quillon::CDecompileRun m_run;

public:
    std::unique_ptr<Ctx> ctx;
};

}  // namespace asmh
