/*
 * Hands commands, waiting and far heap requests to the machine, and ends the program by closing
 * the streams in CrtState before throwing ProgramExit.
 */
#include "crt/crt.h"
#include "crt/crt_state.h"
#include "pc/pc.h"

namespace pc {

int crt_system(Cpu& m, const char* command) {
    m.service_call();
    return m.firmware().run_command(command);
}

void crt_exit(Cpu& m, int status) {
    // Only streams from crt_fopen are in this table; handles from crt_open are not closed here.
    // Closing resets a slot in place, so the loop stays valid.
    for (CrtFile& stream : m.library<CrtState>().streams) {
        if (stream.in_use) crt_fclose(m, &stream);
    }
    throw ProgramExit(status);
}

void crt_delay(Cpu& m, unsigned milliseconds) {
    m.wait_until(m.now_ps() + static_cast<int64_t>(milliseconds) * ps_per_ms);
}

FarPtr crt_farmalloc(Cpu& m, uint32_t size_bytes) {
    m.service_call();
    return m.far_heap().allocate(size_bytes);
}

void crt_farfree(Cpu& m, FarPtr block) {
    m.service_call();
    m.far_heap().release(block);
}

uint32_t crt_farcoreleft(Cpu& m) {
    m.service_call();
    return m.far_heap().free_bytes();
}

}  // namespace pc
