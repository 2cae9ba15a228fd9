#pragma once

#include <string_view>

#include "pc/core/host_link.h"

namespace bench {

// A host that shows nothing and types nothing.
class QuietHost final : public pc::HostLink {
public:
    void console_write(std::string_view) override {}
    int console_read() override { return -1; }
    void diagnostic(std::string_view) override {}
};

}  // namespace bench
