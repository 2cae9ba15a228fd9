#include "pc/core/frame.h"

// Compiled in, not linked: the page's WebAssembly build hashes the same way.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pc {

uint64_t pixel_hash(const uint8_t* bytes, size_t count) { return XXH3_64bits(bytes, count); }

}  // namespace pc
