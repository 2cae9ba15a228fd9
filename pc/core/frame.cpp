#include "pc/core/frame.h"

#ifdef KORVAX_XXHASH_DISPATCH
// Debian's library picks the widest vector unit the processor has (AVX2, AVX-512) at run time.
#include <xxh_x86dispatch.h>
#else
// Compiled in, not linked: the page's WebAssembly build hashes the same way.
#define XXH_INLINE_ALL
#include <xxhash.h>
#endif

namespace pc {

uint64_t pixel_hash(const uint8_t* bytes, size_t count) { return XXH3_64bits(bytes, count); }

}  // namespace pc
