// A list of record pointers that keeps its first entry in place: a key frame holds one
// element in nearly every movie, so the list costs no block of its own until a second
// entry comes. It answers the vector operations the model's users call (iterators are
// plain pointers); the entries are not owned by the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

// Holds pointers in an array that starts as the object's own single slot and moves to a heap block
// once more room is asked for. The capacity tells which union member is live, so element access
// goes through data(), which tests it on each call. Growth replaces the block and makes earlier
// iterators and references stale, while shrinking keeps both block and capacity.
template <class T>
class RecordPtrList {
public:
    using value_type = T*;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T*&;
    using const_reference = T* const&;
    using iterator = T**;
    using const_iterator = T* const*;

    RecordPtrList() = default;
    // A member-wise copy would leave two lists deleting the same block.
    RecordPtrList(const RecordPtrList&) = delete;
    RecordPtrList& operator=(const RecordPtrList&) = delete;
    ~RecordPtrList() { Release(); }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type capacity() const { return m_capacity; }

    T** data() { return m_capacity > 1 ? m_many : &m_one; }
    T* const* data() const { return m_capacity > 1 ? m_many : &m_one; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }

    T*& operator[](size_type i) { return data()[i]; }
    T* const& operator[](size_type i) const { return data()[i]; }
    T*& at(size_type i)
    {
        if (i >= m_size)
            throw std::out_of_range("RecordPtrList::at");
        return data()[i];
    }
    T* const& at(size_type i) const
    {
        if (i >= m_size)
            throw std::out_of_range("RecordPtrList::at");
        return data()[i];
    }
    T*& front() { return data()[0]; }
    T* const& front() const { return data()[0]; }
    T*& back() { return data()[m_size - 1]; }
    T* const& back() const { return data()[m_size - 1]; }

    void reserve(size_type n)
    {
        if (n <= m_capacity)
            return;
        // Size and capacity are stored in 32 bits. Throwing here, before any change, leaves the
        // list as it was.
        if (n > UINT32_MAX)
            throw std::length_error("RecordPtrList::reserve");
        T** block = static_cast<T**>(::operator new(n * sizeof(T*)));
        // Must run before m_many is set: the union shares its storage with m_one, so the inline
        // entry would be lost.
        std::memcpy(block, data(), m_size * sizeof(T*));
        Release();
        m_many = block;
        m_capacity = static_cast<uint32_t>(n);
    }
    void push_back(T* item)
    {
        // Capacity doubles from 1 to 2, 4, 8.
        if (m_size == m_capacity)
            reserve(size_type{m_capacity} * 2);
        data()[m_size++] = item;
    }
    // The list must not be empty, since the size is unsigned.
    void pop_back() { --m_size; }
    void clear() { m_size = 0; }
    // New entries are null.
    void resize(size_type n)
    {
        reserve(n);
        for (size_type i = m_size; i < n; ++i)
            data()[i] = nullptr;
        m_size = static_cast<uint32_t>(n);
    }
    iterator insert(const_iterator at, T* item)
    {
        // Taken as an index first, because push_back may free the block that `at` points into.
        const size_type index = static_cast<size_type>(at - begin());
        push_back(item);
        T** items = data();
        // Inserting x at 1 in a, b, c: the append gives a, b, c, x, the shift a, b, b, c, and the
        // store a, x, b, c.
        for (size_type i = m_size - 1; i > index; --i)
            items[i] = items[i - 1];
        items[index] = item;
        return items + index;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        T** items = data();
        const size_type from = static_cast<size_type>(first - items);
        const size_type to = static_cast<size_type>(last - items);
        // Erasing positions 1 to 3 (end excluded) of a, b, c, d moves d to 1 and leaves size 2.
        for (size_type i = to; i < m_size; ++i)
            items[from + i - to] = items[i];
        m_size -= static_cast<uint32_t>(to - from);
        return items + from;
    }

private:
    // Leaves pointer and capacity unchanged, so the caller must overwrite them or be the
    // destructor.
    void Release()
    {
        if (m_capacity > 1)
            ::operator delete(m_many);
    }

    union {
        T* m_one = nullptr;
        T** m_many;
    };
    uint32_t m_size = 0;
    uint32_t m_capacity = 1;   // 1: the entry lies in m_one
};
