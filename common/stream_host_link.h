#pragma once

#include <cstdio>
#include <string_view>

#include "common/output_file.h"
#include "pc/core/host_link.h"

namespace common {

// The plainest host side of a PC: console text to and from stdio streams,
// diagnostics to another; no frames and no audio unless a host adds them.
class StreamHostLink : public pc::HostLink {
public:
    StreamHostLink(std::FILE* in, std::FILE* out, std::FILE* err) : in_(in), out_(out, "standard output"), err_(err) {}

    void console_write(std::string_view text) override;
    int console_read() override;
    void diagnostic(std::string_view line) override;

    // At the end of a run: false, said on the error stream, when some of the
    // console's text could not be written.
    bool finish_output() { return out_.finish(err_); }

private:
    std::FILE* in_;
    OutputStream out_;
    std::FILE* err_;
};

}  // namespace common
