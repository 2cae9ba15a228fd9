#include "host/base/capture_options.h"

#include "common/output_writer.h"
#include "host/base/seconds.h"

namespace host {

bool parse_screenshot(const std::string& text, ScheduledScreenshot& shot, std::string& error) {
    const size_t colon = text.find(':');
    const auto seconds = colon == std::string::npos ? std::nullopt : parse_seconds(text.substr(0, colon));
    if (!seconds || colon + 1 >= text.size()) {
        error = "--screenshot needs TIME:FILE.png with TIME in seconds from 0 to " +
                std::string(max_option_seconds_text) + " (0, or at least " + least_option_seconds_text + "), not '" +
                common::shown_text(text) + "'";
        return false;
    }
    shot.at_ps = seconds_to_ps(*seconds);
    shot.file = text.substr(colon + 1);
    return true;
}

}  // namespace host
