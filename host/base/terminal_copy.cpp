/*
 * Wraps the output and error streams in stdio streams whose write callbacks pass the bytes on and
 * note whether the output's last line is still open. A write to the wrapped error stream closes
 * that line first. The variables at file scope record the object doing this and its terminals, so
 * that the free functions can answer without being handed it.
 */
#include "host/base/terminal_copy.h"

#include <unistd.h>

namespace host {

namespace {
// The copy korvax keeps, one a process, as there is one terminal.
TerminalCopy* active = nullptr;
int out_terminal = -1;
int err_terminal = -1;

bool put(std::FILE* stream, const char* data, size_t size) {
    return std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0;
}

std::FILE* through(void* cookie, cookie_write_function_t* write, std::FILE* target) {
    cookie_io_functions_t functions{};
    functions.write = write;
    std::FILE* stream = ::fopencookie(cookie, "w", functions);
    // The caller then goes on with the real stream, and the destructor, finding both the same,
    // does not close it.
    if (stream == nullptr) return target;
    std::setvbuf(stream, nullptr, _IONBF, 0);  // every write reaches the terminal in its order
    return stream;
}
}  // namespace

TerminalCopy::TerminalCopy(std::FILE* out, std::FILE* err) : real_out_(out), real_err_(err), out_(out), err_(err) {
    // A second object alive at the same time hands out the streams it was given and leaves the
    // shared state alone.
    if (active != nullptr || ::isatty(::fileno(out)) != 1) return;
    active = this;
    out_terminal = ::fileno(out);
    out_ = through(this, write_out, out);
    // A line on another terminal, or in a file, cannot join the prompt.
    if (::isatty(::fileno(err)) == 1) {
        err_terminal = ::fileno(err);
        err_ = through(this, write_err, err);
    }
}

TerminalCopy::~TerminalCopy() {
    if (active != this) return;
    end_line();
    // The cookie streams have no close callback, so closing them leaves the real streams open.
    if (err_ != real_err_) std::fclose(err_);
    if (out_ != real_out_) std::fclose(out_);
    active = nullptr;
    out_terminal = err_terminal = -1;
}

bool TerminalCopy::end_line() {
    if (!line_open_) return true;
    // Cleared before the write, so a newline that fails is not tried again.
    line_open_ = false;
    return put(real_out_, "\n", 1);
}

ssize_t TerminalCopy::write_out(void* cookie, const char* data, size_t size) {
    auto* copy = static_cast<TerminalCopy*>(cookie);
    // An empty write has no last byte to look at and leaves line_open_ as it was.
    if (size == 0) return 0;
    if (!put(copy->real_out_, data, size)) return -1;
    copy->line_open_ = data[size - 1] != '\n';
    return static_cast<ssize_t>(size);
}

ssize_t TerminalCopy::write_err(void* cookie, const char* data, size_t size) {
    auto* copy = static_cast<TerminalCopy*>(cookie);
    copy->end_line();
    return put(copy->real_err_, data, size) ? static_cast<ssize_t>(size) : -1;
}

bool echoes_answers() { return active != nullptr; }

int terminal_of(std::FILE* stream) {
    // A cookie stream has no file descriptor, so the one noted by the constructor answers for it.
    if (active != nullptr && stream == active->out()) return out_terminal;
    if (active != nullptr && stream == active->err()) return err_terminal;
    const int fd = ::fileno(stream);
    return fd >= 0 && ::isatty(fd) == 1 ? fd : -1;
}

}  // namespace host
