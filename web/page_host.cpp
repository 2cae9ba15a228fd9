#include "web/page_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/run_record.h"
#include "host/audio/speed_stretch.h"
#include "host/base/exit_status.h"
#include "host/base/run_clock.h"
#include "host/base/run_inputs.h"
#include "host/base/run_program.h"
#include "host/base/seconds.h"
#include "host/video/video_pacer.h"
#include "web/page_imports.h"
#include "web/page_link.h"

namespace web {

namespace {
// Where the page puts the data files it fetched: the DOS current directory.
constexpr const char* dos_directory = "/dos";
// How long the PC runs between the page's turns when nothing makes it sleep (a run to a seek's moment, unseen).
constexpr double turn_every_ms = 25;

double seconds_of(int64_t ps) { return static_cast<double>(ps) / pc::ps_per_second; }

// The virtual clock of a headless run, handing the page its turn every few
// milliseconds of the page's own time, so that the page stays alive while
// the run goes as fast as it can. Emulated time is not touched by that.
class PageVirtualClock final : public pc::Clock {
public:
    explicit PageVirtualClock(std::function<void()> before_yield) : before_yield_(std::move(before_yield)) {}

    int64_t now_ps() override { return clock_.now_ps(); }
    void wait_until(int64_t target_ps) override {
        clock_.wait_until(target_ps);
        const double now_ms = emscripten_get_now();
        if (now_ms - last_yield_ms_ < turn_every_ms) return;
        before_yield_();
        korvax_page_sleep(0);
        last_yield_ms_ = emscripten_get_now();
    }

private:
    pc::VirtualClock clock_;
    std::function<void()> before_yield_;
    double last_yield_ms_ = 0;
};

void send_shot(int index, const pc::Frame& frame) {
    korvax_page_shot(index, frame.rgb.data(), frame.width, frame.height);
}

// A headless run on the virtual clock: the key script, the shots, every frame's line and the whole mix.
void run_headless_page(const host::HostOptions& options, const PageOptions& page, const pc::Program& program,
                       std::FILE* err, const std::function<void(int status)>& ended) {
    PageHostLink link(true, page.setup_answers, err);
    pc::Pc* running = nullptr;
    PageVirtualClock clock([&] {
        if (running != nullptr) link.show(running->last_frame());
    });
    pc::Pc pc(host::machine_settings(options), clock, link);
    running = &pc;
    for (const host::ScriptedKey& key : options.keys) pc.type_key_at(key.at_ps, key.key_word);
    std::vector<bool> shot_taken(page.shots_ps.size(), false);
    for (size_t i = 0; i < page.shots_ps.size(); ++i) {
        pc.at(page.shots_ps[i], [&, i] {
            shot_taken[i] = true;
            const pc::Frame& shown = pc.last_frame();
            send_shot(static_cast<int>(i), shown.rgb.empty() ? pc.picture() : shown);
        });
    }
    const int status = host::run_program(pc, program, err);
    // The screen stays as the program left it, as the PC's did: later shots show that picture.
    const pc::Frame last = pc.picture();
    for (size_t i = 0; i < shot_taken.size(); ++i) {
        if (!shot_taken[i]) send_shot(static_cast<int>(i), last);
    }
    link.draw(last);
    pc.finish_audio();
    link.finish();
    ended(status);
}

// While paused: a step of one refresh, or on to the next picture the program
// shows (a page flip, new pixels), a second ahead at most.
class Steps {
public:
    enum class Kind { none, refresh, picture };

    void start(Kind kind, const pc::Pc& pc) {
        stepping_ = kind;
        until_ps_ = pc.now_ps() + pc::ps_per_second;
        const pc::Frame& last = pc.last_frame();
        from_revision_ = last.revision;
        from_start_ = last.start_address;
    }
    bool stepping() const { return stepping_ != Kind::none; }
    void frame_shown(const pc::Frame& frame) {
        if (stepping_ == Kind::none) return;
        const bool moved = frame.revision != from_revision_ || frame.start_address != from_start_;
        if (stepping_ == Kind::refresh || moved || frame.time_ps >= until_ps_) stepping_ = Kind::none;
    }

private:
    Kind stepping_ = Kind::none;
    int64_t until_ps_ = 0;
    uint64_t from_revision_ = 0;
    uint16_t from_start_ = 0;
};

// A seek asked for in one of the program's waits: the run under way ends
// there, and a run of its own, begun anew, replays the timeline to the moment.
struct SeekAsked {
    int64_t target_ps;
};

std::optional<int64_t> take_seek() {
    const double seconds = korvax_page_take_seek();
    if (!(seconds >= 0)) return std::nullopt;
    return std::llround(std::min(seconds, host::max_option_seconds) * 1000) * pc::ps_per_ms;
}

void hand_over_seek(const host::RunInputs& inputs, int64_t target_ps) {
    const std::string record = common::run_record_text(inputs.timeline());
    korvax_page_seek(record.data(), static_cast<int>(record.size()), seconds_of(target_ps));
}

// The link to this moment: the battery clock's reading, and the run's inputs up to the moment where the
// address's setup does not give them all (keys typed, the dialog typed, the clock's stops).
void send_link(const host::RunInputs& inputs, const pc::MachineSettings& machine, bool setup_given, int64_t now_ps) {
    const int64_t at_ps = now_ps - now_ps % pc::ps_per_ms;
    common::RunRecord kept = inputs.timeline();
    std::erase_if(kept.events, [at_ps](const common::RunEvent& event) { return event.at_ps > at_ps; });
    const bool setup_gives_all =
        setup_given && std::all_of(kept.events.begin(), kept.events.end(), [](const common::RunEvent& event) {
            return event.kind == common::RunEvent::Kind::console;
        });
    const std::string record = setup_gives_all ? "" : common::run_record_text(kept);
    const std::string rtc = pc::format_civil_time(machine.start_time);
    korvax_page_link(seconds_of(at_ps), rtc.c_str(), record.data(), static_cast<int>(record.size()));
}

// A run in real time, on the host's clock at the speed the page asks, its inputs noted for the timeline; from
// power-on, or shown from a moment on after running there unseen. A seek ends it and is handed to the page.
void run_live_page(const host::HostOptions& options, const PageOptions& page, const pc::Program& program,
                   std::FILE* err, const std::function<void(int status)>& ended) {
    PageHostLink link(false, page.setup_answers, err);
    host::SpeedStretch stretch(
        [&link](std::span<const int16_t> frames) {
            korvax_page_audio(frames.data(), static_cast<int>(frames.size() / 2),
                              static_cast<double>(link.audio_output().clipped_samples()));
        },
        [](size_t frames) { korvax_page_hold_more(static_cast<int>(frames)); });
    host::AudioMix& audio = link.audio_output();
    audio.set_player([&stretch](std::span<const int16_t> frames) { stretch.play(frames); });
    if (korvax_page_keeps_mix() != 0) {
        audio.set_listener([](uint64_t first, std::span<const int16_t> frames) {
            korvax_page_mix(frames.data(), static_cast<int>(frames.size() / 2), static_cast<double>(first));
        });
    }
    const int64_t shown_from_ps = host::seconds_to_ps(options.start_at_seconds);
    const uint64_t first_mix_frame = host::samples_before(shown_from_ps, host::AudioMixer::rate_hz);
    audio.mix_from_frame(first_mix_frame);

    const pc::MachineSettings machine = host::machine_settings(options);
    pc::Pc* pc = nullptr;
    host::RunClock* clock = nullptr;
    host::RunInputs* inputs = nullptr;
    Steps steps;
    // A step's pause is taken at the clock's next wait, which the step's last frame asks to be a turn of the page's.
    link.set_frame_hook([&](const pc::Frame& frame) {
        if (!steps.stepping()) return;
        steps.frame_shown(frame);
        if (!steps.stepping()) clock->turn_soon();
    });
    const auto turn = [](double ms) { korvax_page_sleep(ms); };
    const auto follow_speed = [&] {
        const double speed = std::clamp(korvax_page_speed(), 0.125, 8.0);
        if (speed == clock->speed()) return;
        clock->set_speed(speed);
        stretch.set_speed(speed);
        link.set_speed(speed);
    };
    // What the page asks of a run that is shown: a link to its moment, and where it is.
    const auto tend_shown = [&] {
        if (korvax_page_take_link() != 0) send_link(*inputs, machine, !page.setup_answers.empty(), pc->now_ps());
        korvax_page_position(seconds_of(pc->now_ps()), clock->speed());
    };
    // Nothing of the PC moves while the page holds it: the clock is told the time it stood still.
    const auto hold_while_paused = [&] {
        const auto from = std::chrono::steady_clock::now();
        while (korvax_page_paused() != 0) {
            tend_shown();
            turn(250);
            link.tend(*pc);
            if (const auto target = take_seek()) {
                clock->held_for(std::chrono::steady_clock::now() - from);
                throw SeekAsked{*target};
            }
            if (const int step = korvax_page_take_step(); step != 0) {
                steps.start(step == 1 ? Steps::Kind::refresh : Steps::Kind::picture, *pc);
                break;
            }
        }
        clock->held_for(std::chrono::steady_clock::now() - from);
    };
    // The page's turn: in every sleep until its deadline, and every few milliseconds of the page's own time while the
    // PC does not sleep (behind, or on its way unseen to a seek's moment).
    const auto wait_for_input = [&](std::chrono::steady_clock::time_point deadline) {
        const auto left = deadline - std::chrono::steady_clock::now();
        turn(std::max(0.0, std::chrono::duration<double, std::milli>(left).count()));
        if (pc == nullptr || std::uncaught_exceptions() != 0) return;
        link.tend(*pc);
        follow_speed();
        if (const auto target = take_seek()) throw SeekAsked{*target};
        // Keys typed while the run goes unseen to its moment reach nothing.
        const bool shown = !link.unseen();
        for (int key = korvax_page_next_key(); key >= 0; key = korvax_page_next_key()) {
            if (!shown) continue;
            const bool was_replaying = inputs->replaying();
            inputs->type_key(*pc, static_cast<uint16_t>(key));
            if (was_replaying) korvax_page_went_live();
        }
        if (!shown) return;
        if (korvax_page_paused() != 0 && !steps.stepping()) hold_while_paused();
        tend_shown();
    };
    // The PC may run a refresh ahead of the page before it sleeps, as the window's does: a sleep or so per
    // frame rather than one every few milliseconds, well inside the worklet's lead.
    constexpr int64_t clock_lead_ps = 16 * pc::ps_per_ms;
    host::RunClock run_clock(wait_for_input, clock_lead_ps);
    run_clock.set_turn_every(std::chrono::milliseconds(static_cast<int>(turn_every_ms)));
    run_clock.run_unpaced_until(shown_from_ps);
    clock = &run_clock;
    host::RunInputs run_inputs(options, err, options.replay);
    inputs = &run_inputs;
    run_inputs.open(machine);  // no file: it cannot fail
    pc::Pc run_pc(machine, run_clock, link);
    pc = &run_pc;
    link.set_inputs(&run_inputs, &run_pc);
    link.set_shown_from(shown_from_ps, options.replay == nullptr);
    run_inputs.start(run_pc, &run_clock);
    bool landed = shown_from_ps == 0;
    const auto land = [&](const pc::Frame& shown) {
        landed = true;
        link.draw(shown);
        korvax_page_landed(seconds_of(shown_from_ps), static_cast<double>(first_mix_frame));
    };
    if (!landed) run_pc.picture_at(shown_from_ps, land);

    int status = 0;
    try {
        status = host::run_program(run_pc, program, err);
    } catch (const SeekAsked& asked) {
        hand_over_seek(run_inputs, asked.target_ps);
        return;
    }
    // The screen stays as the program left it, as the PC's did; a seek past the end lands on it.
    const pc::Frame last = run_pc.picture();
    if (!landed) land(last);
    link.draw(last);
    run_pc.finish_audio();
    link.finish();
    ended(status);
    for (;;) {
        tend_shown();
        turn(250);
        link.tend(run_pc);
        if (const auto target = take_seek()) {
            hand_over_seek(run_inputs, *target);
            return;
        }
    }
}
}  // namespace

void run_page(const PageOptions& page, const pc::Program& program, std::FILE* err,
              const std::function<void(int status)>& ended) {
    host::HostOptions options = page.host;
    options.directory = dos_directory;
    if (options.headless) {
        run_headless_page(options, page, program, err, ended);
        return;
    }
    // A link's inputs (or a seek's timeline) fit the PC out as they were recorded, with the same data files.
    if (options.replay != nullptr) {
        std::string error;
        const std::vector<std::string> differences = host::apply_record(*options.replay, options, error);
        if (!error.empty()) std::fprintf(err, "korvax: inputs=: %s\n", error.c_str());
        for (const std::string& difference : differences)
            std::fprintf(err, "korvax: inputs=: %s\n", difference.c_str());
        if (!error.empty() || !differences.empty()) {
            std::fprintf(err, "korvax: the run would not be the one its inputs were recorded in.\n");
            ended(host::status_bad_options);
            return;
        }
    }
    run_live_page(options, page, program, err, ended);
}

}  // namespace web
