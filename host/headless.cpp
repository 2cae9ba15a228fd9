#include "host/headless.h"

#include "driver/entry.h"
#include "host/test_picture.h"
#include "pc/chips/keyboard.h"
#include "pc/core/audio_bus.h"
#include "pc/core/fault.h"
#include "pc/machine.h"

namespace host {

void StreamHostLink::console_write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }

int StreamHostLink::console_read() {
    std::fflush(out_);  // the question stands before the answer is read
    const int c = std::fgetc(in_);
    return c == EOF ? -1 : c;
}

void StreamHostLink::diagnostic(std::string_view line) {
    std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
}

int run_program(pc::Machine& machine, std::FILE* err) {
    try {
        return korvax::korvax_main(machine);
    } catch (const pc::RunAborted& aborted) {
        if (aborted.reason() == pc::RunAborted::Reason::window_closed) return 0;
        std::fprintf(err, "korvax: %s; stopped.\n", aborted.what());
        return 3;
    } catch (const pc::MachineFault& fault) {
        std::fprintf(err, "korvax: the emulated PC stopped: %s\n", fault.what());
        return 70;
    }
}

int run_headless(const HostOptions& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    HostOptions headless = options;
    headless.headless = true;
    StreamHostLink link(in, out, err);
    FrameCapture capture(headless.capture, err);
    if (headless.capture.any()) link.set_capture(&capture);
    AudioOutput audio(headless.wav_file, err);
    if (audio.wanted()) link.set_audio(&audio);
    pc::VirtualClock clock;
    pc::Machine machine(machine_settings(headless), clock, link);
    for (const ScriptedKey& key : headless.keys) machine.keyboard().type_at(key.at_ps, key.key_word);
    capture.schedule(machine);
    const int status = headless.test_picture ? run_test_picture(machine) : run_program(machine, err);
    capture.finish(machine);
    machine.audio().finish(machine.now_ps());
    audio.finish();
    std::fflush(out);
    return status;
}

}  // namespace host
