/*
 * Finds a sample's bytes in far memory and returns a view of them, cut short at the end of the
 * segment or at the video window, and empty when a pointer is null or nothing remains.
 */
#include "soundkit/sample_source.h"

#include <algorithm>

#include "pc/pc.h"
#include "soundkit/records.h"

namespace soundkit {

std::span<const int8_t> FarMemorySamples::samples(pc::FarPtr record) {
    if (record.is_null()) return {};
    const pc::FarPtr data = memory_.read_far(record + sample_record::sample_data);
    if (data.is_null()) return {};
    uint32_t length = memory_.read32(record + sample_record::length);
    // An offset of 0xFF00 leaves at most 0x100 bytes.
    length = std::min(length, 0x10000u - data.offset());
    if (data.linear() >= pc::memory_map::video_window_first) return {};
    length = std::min(length, pc::memory_map::video_window_first - data.linear());
    if (length == 0) return {};
    const std::span<uint8_t> bytes = memory_.ram(data, length);
    return {reinterpret_cast<const int8_t*>(bytes.data()), bytes.size()};
}

}  // namespace soundkit
