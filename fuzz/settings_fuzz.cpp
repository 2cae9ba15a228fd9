// A settings file's text through the reader and the option parser: a file
// korvax takes prints (--print-config) as a file that reads back as the same
// settings, and what it says of a file it refuses is one line of printable text.
#include <string>

#include "fuzz/fuzz_board.h"
#include "host/base/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Folder folder;
    static const std::string file = (folder.path() / "korvax.conf").string();
    folder.put("korvax.conf", {data, size});
    const host::ParseResult parsed = host::parse_options_and_settings({"--config", file}, {});
    if (!parsed.error.empty()) {
        for (const char c : parsed.error) {
            fuzz::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a message with a control byte in it");
        }
        return 0;
    }
    const std::string printed = host::settings_text(parsed.options);
    folder.put("korvax.conf", {reinterpret_cast<const uint8_t*>(printed.data()), printed.size()});
    const host::ParseResult again = host::parse_options_and_settings({"--config", file}, {});
    fuzz::check(again.error.empty(), "the printed settings do not read back");
    fuzz::check(host::settings_text(again.options) == printed, "the printed settings read back as others");
    return 0;
}
