#pragma once

#include <cstdint>
#include <span>

#include "pc/pc.h"

namespace soundkit {

// Where a voice finds the signed 8-bit data of a SampleRecord. A kit that
// keeps its own copies answers from them; the span is valid until the sample
// is freed from the kit.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual std::span<const int8_t> samples(pc::FarPtr record) = 0;
};

// The data where the record's `sample_data` points in far memory, `length`
// bytes of it, cut short where it would leave plain RAM or its segment.
class FarMemorySamples final : public SampleSource {
public:
    explicit FarMemorySamples(pc::Memory& memory) : memory_(memory) {}
    std::span<const int8_t> samples(pc::FarPtr record) override;

private:
    pc::Memory& memory_;
};

}  // namespace soundkit
