// Small script blocks the engine tests hand to the decompilers.
#pragma once

#include <vector>

#include "AbcAssembler.h"

namespace apptest {

// trace("é"), the string in UTF-8 bytes, then the end of the records.
inline const std::vector<unsigned char> kTraceAction = {0x96, 0x04, 0x00, 0x00, 0xC3, 0xA9, 0x00, 0x26, 0x00};

// A DoABC body (flags 1, name "frame1") with class a.b.First and class Second (no package).
inline std::vector<unsigned char> TwoClassesBody()
{
    abcasm::Abc abc;
    abcasm::ClassDef first;
    first.name = abc.QName(abc.PackageNs("a.b"), "First");
    first.iinit = abc.Method({});
    abcasm::ClassDef second;
    second.name = abc.QName(abc.PackageNs(""), "Second");
    second.iinit = abc.Method({});
    abc.Class(first);
    abc.Class(second);
    return abc.DoAbc(1, "frame1");
}

}  // namespace apptest
