#include "crt/crt.h"
#include "crt/crt_state.h"
#include "pc/core/clock.h"
#include "pc/core/fault.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

int crt_system(Machine& m, const char* command) {
    m.service_call();
    return m.dos().run_command(command);
}

void crt_exit(Machine& m, int status) {
    for (CrtFile& stream : m.library<CrtState>().streams) {
        if (stream.in_use) crt_fclose(m, &stream);
    }
    throw ProgramExit(status);
}

void crt_delay(Machine& m, unsigned milliseconds) {
    m.wait_until(m.now_ps() + static_cast<int64_t>(milliseconds) * ps_per_ms);
}

FarPtr crt_farmalloc(Machine& m, uint32_t size_bytes) {
    m.service_call();
    return m.far_heap().allocate(size_bytes);
}

void crt_farfree(Machine& m, FarPtr block) {
    m.service_call();
    m.far_heap().release(block);
}

uint32_t crt_farcoreleft(Machine& m) {
    m.service_call();
    return m.far_heap().free_bytes();
}

}  // namespace pc
