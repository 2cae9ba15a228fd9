/*
 * Builds the version text as one string and writes it to standard output in one go, turning a
 * failed write into an exit status.
 */
#include "common/version.h"

#include <cstdio>

namespace common {

std::string_view korvax_version() { return KORVAX_VERSION; }

std::string version_text(std::string_view program) {
    return std::string(program) + " (Korvax) " + KORVAX_VERSION +
           "\n"
           "Copyright (C) 2026 The Korvax developers\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

int print_version(std::string_view program) {
    const std::string text = version_text(program);
    // The flush is part of the test: fwrite may only fill stdio's buffer, so a full disk can first
    // show when that buffer is emptied.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "%.*s: cannot write the version to standard output\n", static_cast<int>(program.size()),
                 program.data());
    return 74;  // sysexits' EX_IOERR
}

}  // namespace common
