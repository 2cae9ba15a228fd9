#pragma once

#include <cstdint>

namespace pc {

// A real-mode far pointer as the records store it: offset in the low word,
// segment in the high word; null is 0.
class FarPtr {
public:
    constexpr FarPtr() = default;
    constexpr FarPtr(uint16_t segment, uint16_t offset) : value_(static_cast<uint32_t>(segment) << 16 | offset) {}

    static constexpr FarPtr from_u32(uint32_t value) {
        FarPtr p;
        p.value_ = value;
        return p;
    }

    constexpr uint32_t to_u32() const { return value_; }
    constexpr uint16_t segment() const { return static_cast<uint16_t>(value_ >> 16); }
    constexpr uint16_t offset() const { return static_cast<uint16_t>(value_); }
    // Twenty address lines: the wrap past 1 MiB that real mode has with A20 off.
    constexpr uint32_t linear() const { return ((static_cast<uint32_t>(segment()) << 4) + offset()) & 0xFFFFF; }
    constexpr bool is_null() const { return value_ == 0; }
    constexpr explicit operator bool() const { return value_ != 0; }

    // Far (not huge) arithmetic: only the offset moves, wrapping inside the segment.
    constexpr FarPtr operator+(int32_t delta) const {
        return FarPtr(segment(), static_cast<uint16_t>(offset() + delta));
    }
    constexpr FarPtr& operator+=(int32_t delta) { return *this = *this + delta; }

    friend constexpr bool operator==(FarPtr, FarPtr) = default;

private:
    uint32_t value_ = 0;
};

}  // namespace pc
