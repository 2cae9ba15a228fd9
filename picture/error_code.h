#pragma once

#include <cstdint>

namespace korvax {

// The picture operations' results; report_error holds their texts.
enum class ErrorCode : uint8_t {
    none = 0,
    not_enough_memory = 1,
    read_error = 2,
    write_error = 3,
    create_error = 4,
    open_error = 5,
    file_format_error = 6,
    subroutine_error = 7,
    unknown_error = 8,
};

}  // namespace korvax
