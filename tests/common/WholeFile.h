// Reads a whole file into a container of bytes in one go (a byte-by-byte stream iterator
// is slow under the sanitizers on the large files some tests compare). An unreadable file
// gives an empty container.
#pragma once

#include <fstream>
#include <string>

namespace rwtest {

template <class Container>
Container ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Container bytes;
    if (!in)
        return bytes;
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return bytes;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace rwtest
