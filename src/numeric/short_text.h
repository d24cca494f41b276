/*
 * Collects characters one at a time in a buffer inside the object, to be read through a view or
 * copied out as a string.
 */
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pipeval {

// A short text of fixed capacity, so that number formatting allocates nothing.
template <std::size_t Capacity>
class ShortText {
public:
    void push(char c) {
        // Once full, further characters are dropped silently, so length_ stays within Capacity.
        if (length_ < Capacity) data_[length_++] = c;
    }
    void append(std::string_view s) {
        for (char c : s) push(c);
    }
    // Points into this object, so it must not outlive it.
    std::string_view view() const { return {data_, length_}; }
    std::size_t size() const { return length_; }
    std::string str() const { return std::string(view()); }
    char operator[](std::size_t i) const { return data_[i]; }
    bool operator==(std::string_view s) const { return view() == s; }
    bool operator==(const ShortText& other) const { return view() == other.view(); }

private:
    char data_[Capacity] = {};
    std::size_t length_ = 0;
};

using NumberString = ShortText<48>;

}  // namespace pipeval
