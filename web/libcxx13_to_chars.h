#pragma once

// Debian's emscripten ships libc++ 13, which has std::to_chars for integers
// only; the page's build gives it the double one, made the same way.
#include <charconv>

#include "web/shortest_double.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
inline to_chars_result to_chars(char* first, char* last, double value) {
    return web::shortest_to_chars(first, last, value);
}
}  // namespace std
#endif
