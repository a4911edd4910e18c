// The one process-wide lock that every exported function of the library holds for its
// whole run: the scratch buffer, the named registry and the font lists are shared.
#pragma once

#include <mutex>

std::recursive_mutex& BrimcastExportLock();

// Holds the export lock for a scope: `ExportGuard guard;` first thing in every export.
class ExportGuard {
public:
    ExportGuard() : m_lock(BrimcastExportLock()) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
