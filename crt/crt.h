#pragma once

#include <cstdint>

#include "pc/core/far_ptr.h"

// The compiler runtime a DOS program of 1995 linked: buffered streams and
// unbuffered handles over DOS files, console printing and "%d" input, far
// heap allocation, `system` and `delay`. Each call takes the machine it runs on.
namespace pc {

class Machine;
struct CrtFile;

constexpr int crt_eof = -1;
constexpr int crt_seek_set = 0;
constexpr int crt_seek_cur = 1;
constexpr int crt_seek_end = 2;
constexpr int crt_buffer_full = 0;  // setvbuf modes
constexpr int crt_buffer_none = 2;

// Streams, as stdio.h has them. Modes "r", "rb", "w", "wb", "r+b" and the
// like; text mode reads a CR LF pair as "\n" and stops at Ctrl-Z.
CrtFile* crt_fopen(Machine& m, const char* name, const char* mode);
int crt_fclose(Machine& m, CrtFile* file);
int crt_fgetc(Machine& m, CrtFile* file);
uint32_t crt_fread(Machine& m, FarPtr buffer, uint32_t size, uint32_t count, CrtFile* file);
uint32_t crt_fwrite(Machine& m, FarPtr buffer, uint32_t size, uint32_t count, CrtFile* file);
int crt_fseek(Machine& m, CrtFile* file, int32_t offset, int whence);
int32_t crt_ftell(Machine& m, CrtFile* file);
// Installs a buffer in far memory for the stream; 0 on success.
int crt_setvbuf(Machine& m, CrtFile* file, FarPtr buffer, int mode, uint32_t size_bytes);

// Unbuffered handles, as io.h has them: binary, -1 on failure.
enum CrtOpenFlags : unsigned {
    crt_o_read = 0x01,
    crt_o_write = 0x02,
    crt_o_read_write = 0x04,
    crt_o_create = 0x100,
    crt_o_truncate = 0x200,
};
int crt_open(Machine& m, const char* name, unsigned flags);
int crt_close(Machine& m, int handle);
int crt_read(Machine& m, int handle, FarPtr buffer, uint16_t count);
int32_t crt_lseek(Machine& m, int handle, int32_t offset, int whence);

// The console.
void crt_printf(Machine& m, const char* format, ...) __attribute__((format(printf, 2, 3)));
void crt_puts(Machine& m, const char* text);  // as it stands, no line end added
void crt_clrscr(Machine& m);
// scanf("%d", &value): 1 with a number, 0 when the input holds something
// else (left unread), crt_eof at the end of the input. 16-bit, wrapping.
int crt_scan_int(Machine& m, int16_t* value);
// Discards input up to and including the next line end; false at the end of the input.
bool crt_skip_line(Machine& m);

int crt_system(Machine& m, const char* command);
// exit(status): closes every open stream and ends the program (throws ProgramExit).
[[noreturn]] void crt_exit(Machine& m, int status);
void crt_delay(Machine& m, unsigned milliseconds);

FarPtr crt_farmalloc(Machine& m, uint32_t size_bytes);
void crt_farfree(Machine& m, FarPtr block);
uint32_t crt_farcoreleft(Machine& m);

}  // namespace pc
