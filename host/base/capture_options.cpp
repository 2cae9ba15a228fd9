/*
 * Reads a screenshot option's time and file name. On failure the reason is in `error`, and `shot`
 * may already be partly filled, so it counts only after true.
 */
#include "host/base/capture_options.h"

#include <cctype>

#include "common/output_writer.h"
#include "host/base/seconds.h"

namespace host {

bool parse_screenshot(const std::string& text, ScheduledScreenshot& shot, std::string& error) {
    // The first colon divides the text, so the file name may hold more: "1:a:b.png" saves
    // "a:b.png".
    const size_t colon = text.find(':');
    const auto seconds = colon == std::string::npos ? std::nullopt : parse_seconds(text.substr(0, colon));
    // Without a colon `seconds` is empty, which ends the test before colon + 1 wraps round to 0.
    if (!seconds || colon + 1 >= text.size()) {
        error = "--screenshot needs TIME:FILE.png with TIME in seconds from 0 to " +
                std::string(max_option_seconds_text) + " (0, or at least " + least_option_seconds_text + "), not '" +
                common::shown_text(text) + "'";
        return false;
    }
    shot.at_ps = seconds_to_ps(*seconds);
    shot.file = text.substr(colon + 1);
    // A PNG under another kind's name would mislead whatever opens it; a name of no kind (/dev/stdout) is taken.
    std::string kind = shot.file.extension().string();
    // Lower case lets ".PNG" pass; tolower is undefined for a negative char, hence the cast.
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!kind.empty() && kind != ".png") {
        error = "--screenshot saves PNG pictures: '" + common::shown_text(shot.file.string()) +
                "' names another kind of file (name it " +
                common::shown_text(std::filesystem::path(shot.file).replace_extension(".png").string()) + ")";
        return false;
    }
    return true;
}

}  // namespace host
