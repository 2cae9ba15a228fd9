#pragma once

#include <cstdio>

namespace host {

// Standard output as a terminal shows it: the console's copy of the screen.
// Where standard output is a terminal, the streams this hands out keep that
// copy true: answers typed elsewhere than at the terminal (in the window, by
// --setup, from a pipe) are echoed into it as the screen echoes them; a line
// of korvax's own on standard error, on the same terminal, starts on a line
// of its own, not after the program's prompt; and the copy ends with a
// newline. Where standard output is not a terminal, they are the streams
// themselves and nothing is added.
class TerminalCopy {
public:
    TerminalCopy(std::FILE* out, std::FILE* err);
    ~TerminalCopy();  // ends the copy's last line
    TerminalCopy(const TerminalCopy&) = delete;
    TerminalCopy& operator=(const TerminalCopy&) = delete;

    std::FILE* out() const { return out_; }
    std::FILE* err() const { return err_; }

private:
    static ssize_t write_out(void* cookie, const char* data, size_t size);
    static ssize_t write_err(void* cookie, const char* data, size_t size);
    bool end_line();

    std::FILE* real_out_;
    std::FILE* real_err_;
    std::FILE* out_;
    std::FILE* err_;
    bool line_open_ = false;  // the copy's last byte was not a newline
};

// Whether a copy of the screen is kept on a terminal: answers typed elsewhere are then written to standard output.
bool echoes_answers();

// The terminal a stream writes to, seen through a TerminalCopy's streams: its file descriptor, or -1 for none.
int terminal_of(std::FILE* stream);

}  // namespace host
