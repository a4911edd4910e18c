// Pixel memory that is not cleared when it is made or grown: a decoder writes or clears every
// pixel of a picture itself, and clearing a fresh buffer first would touch every page twice.
// It is a std::vector (every vector operation, compared with plain vectors of the same
// values); only growth by size alone (`resize(n)`, a vector of `n` elements) leaves the new
// elements unset. Builds with assertions fill them with kUnsetPixel instead, so a pixel no
// decoder wrote shows in tests as that value rather than as whatever memory held.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace rwpixels {

// What a pixel nobody wrote holds in builds with assertions.
inline constexpr uint32_t kUnsetPixel = 0xDEADBEEFu;

template <typename T>
struct UnsetAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };

    UnsetAllocator() noexcept = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }

    // Growth by size alone: the element is left as the memory holds it.
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
#ifndef NDEBUG
        if constexpr (std::is_same_v<U, uint32_t>) {
            ::new (static_cast<void*>(p)) U(kUnsetPixel);
            return;
        }
#endif
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const UnsetAllocator<T>&, const UnsetAllocator<U>&) noexcept
{
    return true;
}

using PixelBuffer = std::vector<uint32_t, UnsetAllocator<uint32_t>>;

// Comparisons with plain vectors of pixels, either way round (found beside the allocator by
// argument lookup).
inline bool operator==(const PixelBuffer& a, const std::vector<uint32_t>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace rwpixels

using rwpixels::PixelBuffer;
