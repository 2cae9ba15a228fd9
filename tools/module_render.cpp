/*
 * Plays a DSMF module through the sound kit on an emulated PC with a Sound Blaster 16 and passes
 * the song's samples to a Sink. play builds the machine and runs play_on in it, which starts the
 * kit, loads the module and polls until the song comes round, the sink stops it or time runs out.
 * The sound returns by another path, through CardListener, which cuts the card's stream to a
 * window play_on sets from the kit's frame clock. render is play with a sink that keeps
 * everything.
 */
#include "tools/module_render.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/core/audio.h"
#include "pc/host_face.h"
#include "pc/pc.h"
#include "sound/module_loader.h"
#include "sound/sound_error.h"
#include "soundkit/kit.h"
#include "soundkit/records.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"

namespace korvax::module_render {

namespace {
constexpr const char* dos_name = "MODULE.DSM";
constexpr int polls_per_second = 70;

// Nothing to type and nowhere to print: the run is the kit's alone. What
// the Sound Blaster 16 plays goes on to the sink as it comes, from the
// song's first frame up to where it comes round.
class CardListener final : public pc::HostLink {
public:
    explicit CardListener(Sink& sink) : sink_(sink) {}

    void console_write(std::string_view) override {}
    int console_read() override { return -1; }
    void diagnostic(std::string_view) override {}
    bool wants_audio() const override { return true; }
    // heard_ also counts frames outside the window, so that it can be compared with the kit's
    // frame clock. With start_frame 1000 and a 512-frame block beginning at 768, from is 1000 and
    // to is 1280: 232 frames are skipped and 280 passed on.
    void audio(const pc::AudioBlock& block) override {
        if (block.source != pc::AudioSource::sound_blaster) return;
        const uint64_t first = heard_;
        heard_ += block.bytes.size() / frame_bytes;
        const uint64_t from = std::max(first, start_frame);
        const uint64_t to = std::min(heard_, end_frame);
        // Catches blocks wholly outside the window, for which the unsigned to - from would wrap
        // round.
        if (from >= to) return;
        const std::span<const uint8_t> bytes =
            block.bytes.subspan((from - first) * frame_bytes, (to - from) * frame_bytes);
        // The buffer is reused for the next block, so a sink that wants to keep the samples must
        // copy them during the call.
        samples_.resize(bytes.size() / 2);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(samples_.data(), bytes.data(), bytes.size());
        } else {
            for (size_t i = 0; i < samples_.size(); ++i) {
                samples_[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            }
        }
        sink_.audio(samples_);
    }

    // Frames the card has played since the kit started.
    uint64_t heard() const { return heard_; }

    uint64_t start_frame = 0;
    uint64_t end_frame = UINT64_MAX;

private:
    static constexpr uint64_t frame_bytes = 4;  // 16-bit stereo

    Sink& sink_;
    uint64_t heard_ = 0;
    std::vector<int16_t> samples_;
};

// A folder of its own for the run, removed afterwards.
std::string loader_message(uint16_t code) {
    switch (code) {
    case sound_error_code::no_system_memory:
        return "not enough system memory";
    case sound_error_code::no_card_memory:
        return "not enough card memory";
    case sound_error_code::file_not_found:
        return "file not found";
    case sound_error_code::invalid_format:
        return "not a RIFF \"DSMF\" module";
    case sound_error_code::file_damaged:
        return "the file is damaged";
    default:
        return "the loader failed";
    }
}

// Adds a line per channel for the current tick, ending in instrument, period, volume and balance.
// It appends, so the caller clears the string first.
void append_trace(std::string& trace, const soundkit::Player& player) {
    const soundkit::Player::Position at = player.position();
    char line[96];
    for (int c = 0; c < player.channel_count(); ++c) {
        const soundkit::Channel& ch = player.channel(c);
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d\n", at.order, at.row, at.tick, c, ch.instrument,
                      ch.voice_period, ch.voice_volume, ch.balance);
        trace += line;
    }
}

Status status_of(soundkit::Engine& engine) {
    const soundkit::Player& player = engine.player();
    Status status;
    status.order = player.position().order;
    status.row = player.position().row;
    status.order_count = player.order_count();
    status.speed = player.speed();
    status.tempo = player.tempo();
    status.channels = player.channel_count();
    // Takes channel c to be played by mixer voice c.
    for (int c = 0; c < status.channels; ++c) status.active_channels += engine.mixer().voice_sounding(c) ? 1 : 0;
    return status;
}

// Keeps the whole song.
class Collector final : public Sink {
public:
    explicit Collector(Result& result) : result_(result) {}
    void audio(std::span<const int16_t> samples) override {
        result_.audio.insert(result_.audio.end(), samples.begin(), samples.end());
    }
    void trace(std::string_view lines) override { result_.trace += lines; }

private:
    Result& result_;
};

// The run on the PC's CPU: the kit started as a Sound Blaster 16, the module loaded and played.
void play_on(pc::Cpu& m, const pc::MachineSettings& settings, const Options& options, Sink& sink, CardListener& host,
             Played& result) {
    namespace sr = soundkit::setup_record;
    const pc::FarPtr setup = m.program_data("setup", sr::size_bytes);
    m.memory().write8(setup + sr::card_type, soundkit::card_type::sound_blaster_16);
    m.memory().write16(setup + sr::io_port, 0x220);
    // Interrupt and DMA channel come from the same settings the machine was built with, so the kit
    // looks for the card where it is wired.
    m.memory().write8(setup + sr::irq, settings.sound_cards.sound_blaster_wiring.irq);
    m.memory().write8(setup + sr::dma_channel, settings.sound_cards.sound_blaster_wiring.dma_channel);
    m.memory().write16(setup + sr::mix_rate, options.rate_hz);
    if (soundkit::sound_kit_init(m, setup) != 0) {
        result.error = "the sound kit did not start";
        return;
    }
    const pc::FarPtr module = load_module(m, dos_name, 0);
    if (module.is_null()) {
        // The error code is read before the kit is shut down. Once the kit has started, each way
        // out has to call sound_kit_done.
        result.error = loader_message(sound_error(m));
        soundkit::sound_kit_done(m);
        return;
    }
    // The voice count and gain are read from the loaded song's header, so this has to follow
    // load_module.
    soundkit::sound_kit_setup_voices(m, m.memory().read16(module + soundkit::song_header::channel_count),
                                     m.memory().read8(module + soundkit::song_header::amplification));
    soundkit::sound_kit_set_music_volume(m, options.music_volume);

    soundkit::Engine& engine = *m.library<soundkit::Kit>().engine();
    std::string lines;
    int loops_left = options.loops;
    // Captures locals by reference, so it must not be called after this function returns. It is
    // set before the music starts so that the first tick is seen too.
    engine.set_tick_observer([&](const soundkit::Player& player) {
        // With loops at 2 the first two returns are used up here and the third ends the song,
        // which has then played three times. A negative count is never lowered and repeats without
        // end.
        if (player.looped() && !result.came_round && loops_left != 0) {
            if (loops_left > 0) --loops_left;
            engine.music().player().forget_rows();
        }
        // Asks looped() again on purpose: a repeat granted above goes on only because forget_rows
        // has cleared it.
        if (player.looped() && !result.came_round) {
            result.came_round = true;
            // The kit mixes ahead of the card: no frame past this one has reached the sink yet.
            host.end_frame = engine.frame_clock();
        }
        // Tested after came_round may have been set, so the tick that starts the song over is left
        // out of the trace.
        if (options.trace && !result.came_round) {
            lines.clear();
            append_trace(lines, player);
            sink.trace(lines);
        }
    });
    // The card plays the frames in the order the kit mixed them, from the kit's start; the song begins here.
    host.start_frame = engine.frame_clock();
    if (soundkit::sound_kit_play_music(m, module) != 0) {
        result.error = "the order list has nothing to play";
    } else {
        // Zero, a negative number, or 1e9 and above means no time limit.
        const bool limited = options.max_seconds > 0 && options.max_seconds < 1e9;
        const int64_t limit_ps = limited ? static_cast<int64_t>(options.max_seconds * pc::ps_per_second) : 0;
        for (int64_t poll = 1;; ++poll) {
            // Computed afresh from the poll number, so rounding does not add up. With a limit of 2
            // s, poll 140 falls exactly on it and still runs, and poll 141 ends the loop.
            const int64_t at_ps = poll * pc::ps_per_second / polls_per_second;
            if (limited && at_ps > limit_ps) break;
            m.wait_until(at_ps);
            soundkit::sound_kit_poll(m);
            // came_round is set when the last frame is mixed; leaving before the card has played
            // that far would lose the song's tail.
            if (result.came_round && host.heard() >= host.end_frame) break;
            const Steer steer = sink.poll(status_of(engine));
            if (steer.stop) {
                // Stopping on the sink's request still ends with ok true; stopped is what tells it
                // from a song played out.
                result.stopped = true;
                break;
            }
            if (steer.seek_order >= 0) engine.music().player().seek(steer.seek_order);
        }
        const uint64_t heard = std::min(host.heard(), host.end_frame);
        // Gives 0 when the card has not yet reached the song's first frame, where the unsigned
        // difference would wrap.
        result.frames = heard > host.start_frame ? heard - host.start_frame : 0;
        result.ok = true;
    }
    // A song that would not start comes through here as well. The music is stopped before its
    // module is freed.
    soundkit::sound_kit_stop_music(m);
    free_module(m, module);
    soundkit::sound_kit_done(m);
}
}  // namespace

Played play(const std::vector<uint8_t>& module_file, const Options& options, Sink& sink) {
    Played result;
    // DOS finds the module in the run's own layer: no folder on the disk at all.
    pc::MachineSettings settings;
    settings.dos_directory.clear();
    settings.dos_files = {{dos_name, module_file}};
    pc::VirtualClock clock;
    // Declared before the machine that refers to it, so that it is destroyed after it.
    CardListener host(sink);
    pc::Pc pc(settings, clock, host);
    pc.run([&](pc::Cpu& m) {
        play_on(m, settings, options, sink, host, result);
        return 0;
    });
    return result;
}

Result render(const std::vector<uint8_t>& module_file, const Options& options) {
    Result result;
    Collector collector(result);
    const Played played = play(module_file, options, collector);
    result.ok = played.ok;
    result.error = played.error;
    result.came_round = played.came_round;
    // A failed run hands back the error alone, with nothing collected along the way.
    if (!result.ok) {
        result.audio.clear();
        result.trace.clear();
    }
    return result;
}

}  // namespace korvax::module_render
