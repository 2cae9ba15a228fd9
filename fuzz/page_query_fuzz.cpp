// The page's address: its query read into the options of a run.
#include <string_view>

#include "fuzz/fuzz_board.h"
#include "web/page_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const web::PageParse parse = web::parse_page_query(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parse.error.empty()) fuzz::check(parse.options.host.time_limit_seconds > 0, "a run without a time limit");
    return 0;
}
