#pragma once

#include <cstdint>

#include "pc/pc.h"

// The compiler runtime a DOS program of 1995 linked: buffered streams and
// unbuffered handles over DOS files, console printing and "%d" input, far
// heap allocation, `system` and `delay`. Each call takes the machine it runs on.
namespace pc {

struct CrtFile;

constexpr int crt_eof = -1;
constexpr int crt_seek_set = 0;
constexpr int crt_seek_cur = 1;
constexpr int crt_seek_end = 2;
constexpr int crt_buffer_full = 0;  // setvbuf modes
constexpr int crt_buffer_none = 2;

// Streams, as stdio.h has them. Modes "r", "rb", "w", "wb", "r+b" and the
// like; text mode reads a CR LF pair as "\n" and stops at Ctrl-Z.
CrtFile* crt_fopen(Cpu& m, const char* name, const char* mode);
int crt_fclose(Cpu& m, CrtFile* file);
int crt_fgetc(Cpu& m, CrtFile* file);
uint32_t crt_fread(Cpu& m, FarPtr buffer, uint32_t size, uint32_t count, CrtFile* file);
uint32_t crt_fwrite(Cpu& m, FarPtr buffer, uint32_t size, uint32_t count, CrtFile* file);
int crt_fseek(Cpu& m, CrtFile* file, int32_t offset, int whence);
int32_t crt_ftell(Cpu& m, CrtFile* file);
// Installs a buffer in far memory for the stream; 0 on success.
int crt_setvbuf(Cpu& m, CrtFile* file, FarPtr buffer, int mode, uint32_t size_bytes);

// Unbuffered handles, as io.h has them: binary, -1 on failure.
enum CrtOpenFlags : unsigned {
    crt_o_read = 0x01,
    crt_o_write = 0x02,
    crt_o_read_write = 0x04,
    crt_o_create = 0x100,
    crt_o_truncate = 0x200,
};
int crt_open(Cpu& m, const char* name, unsigned flags);
int crt_close(Cpu& m, int handle);
int crt_read(Cpu& m, int handle, FarPtr buffer, uint16_t count);
int32_t crt_lseek(Cpu& m, int handle, int32_t offset, int whence);

// The console.
void crt_printf(Cpu& m, const char* format, ...) __attribute__((format(printf, 2, 3)));
void crt_puts(Cpu& m, const char* text);  // as it stands, no line end added
void crt_clrscr(Cpu& m);
// scanf("%d", &value): 1 with a number, 0 when the input holds something
// else (left unread), crt_eof at the end of the input. 16-bit, wrapping.
int crt_scan_int(Cpu& m, int16_t* value);
// Discards input up to and including the next line end (LF, CR or CRLF); false at the end of the input.
bool crt_skip_line(Cpu& m);

int crt_system(Cpu& m, const char* command);
// exit(status): closes every open stream and ends the program (throws ProgramExit).
[[noreturn]] void crt_exit(Cpu& m, int status);
void crt_delay(Cpu& m, unsigned milliseconds);

FarPtr crt_farmalloc(Cpu& m, uint32_t size_bytes);
void crt_farfree(Cpu& m, FarPtr block);
uint32_t crt_farcoreleft(Cpu& m);

}  // namespace pc
