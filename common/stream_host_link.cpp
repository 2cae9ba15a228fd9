#include "common/stream_host_link.h"

namespace common {

void StreamHostLink::console_write(std::string_view text) { out_.write(text); }

int StreamHostLink::console_read() {
    out_.flush();  // the question stands before the answer is read
    const int c = std::fgetc(in_);
    return c == EOF ? -1 : c;
}

void StreamHostLink::diagnostic(std::string_view line) {
    std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace common
