#include "driver/entry.h"

#include <cstring>
#include <iterator>

#include "crt/crt.h"
#include "display/modex_mode.h"
#include "display/modex_text.h"
#include "driver/credits.h"
#include "driver/entry_pictures.h"
#include "driver/sound_setup.h"
#include "intro/message_sequence.h"
#include "pc/pc.h"
#include "picture/palette.h"
#include "picture/transitions.h"
#include "sound/module_loader.h"
#include "sound/sample_loader.h"
#include "sound/sound_error.h"
#include "sound/timer_service.h"
#include "soundkit/records.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"
#include "vector/light.h"
#include "vector/object_file.h"
#include "vector/renderer.h"
#include "vector/trig_tables.h"

namespace korvax {

namespace {
constexpr uint16_t key_space = 32;
constexpr uint16_t key_escape = 27;
constexpr uint16_t object_file_name_bytes = 60;
constexpr uint16_t effect_voice = 15;  // the last voice: heard only with a 16-channel module

// The loader failure path: the message for sound_error, then the kit is shut down.
int loader_failure(pc::Cpu& m) {
    constexpr const char* messages[] = {
        "Not enough system memory.\n", "Not enough card memory.\n", "File not found.\n",
        "Invalid file format.\n",      "File damaged.\n",
    };
    const uint16_t code = sound_error(m);
    if (code >= 1 && code <= std::size(messages)) pc::crt_puts(m, messages[code - 1]);
    soundkit::sound_kit_done(m);
    return 1;
}

// The sound's shutdown, at the end of the show and when a picture fails. The
// timer stops before the samples are released, so the kit's poll never mixes
// from released data; the kit is shut down last.
void sound_shutdown(pc::Cpu& m, pc::FarPtr module, pc::FarPtr effect) {
    soundkit::sound_kit_stop_music(m);
    timer_stop(m);
    free_module(m, module);
    free_sample(m, effect);
    restore_dos_time(m);
    soundkit::sound_kit_done(m);
}

// A picture failure stops the sound in order; the pictures constructed so far
// are destroyed as the entry returns. The status is 1: the run failed.
int picture_failure(pc::Cpu& m, pc::FarPtr module, pc::FarPtr effect) {
    sound_shutdown(m, module, effect);
    return 1;
}

void print_end_text(pc::Cpu& m) {
    pc::crt_printf(m, "This has been another fine release from %s '95!\n\n", credits::group);
    pc::crt_printf(m, "Coding: %s\n", credits::coder);
    pc::crt_printf(m, "Music & Vector Design: %s\n\n", credits::musician);
    pc::crt_printf(m, "HERE'S HOW TO CONTACT US:\n\n");
    for (const credits::Contact& contact : credits::contacts) {
        pc::crt_printf(m, "%-14s%s\n", contact.handle, contact.address);
    }
    pc::crt_printf(m, "\n\nRead the .nfo for more info!\n");
}

// Before the object's first frame: the renderer's boxes start as the whole
// page, so that the first two frames erase their pages completely.
void prepare_object() {
    previous_box = full_screen_box;
    clear_box = full_screen_box;
    build_trig_tables();
    compute_face_normals();
    set_light();
    reset_current_box();
}

// The sound setup asked and saved, and the kit started on the card it names;
// false, with the reason printed, when the program cannot go on.
bool start_sound_kit(pc::Cpu& m, pc::FarPtr setup) {
    if (!run_sound_setup(m, setup)) {
        pc::crt_printf(m, "\nThe sound setup was not finished: the input ended.\n");
        return false;
    }
    write_setup_file(m, setup);
    if (read_setup_file(m, setup) != 0) {
        pc::crt_printf(m, "Please run SETUP.EXE to configure.\n");
        return false;
    }
    if (soundkit::sound_kit_init(m, setup) != 0) {
        pc::crt_printf(m, "Error Initializing the Sound System.\n");
        return false;
    }
    return true;
}

// The kit is polled by the timer from here on, and the music starts.
void start_music(pc::Cpu& m, pc::FarPtr module) {
    timer_start(m);
    timer_set_rate(m, 70);
    timer_set_callback(m, m.program_routine("sound_kit_poll", [&m] { soundkit::sound_kit_poll(m); }));
    soundkit::sound_kit_set_music_volume(m, 64);
    soundkit::sound_kit_play_music(m, module);
}

// The final screen: space plays the sound effect, escape ends the show.
void wait_for_escape(pc::Cpu& m, pc::FarPtr effect) {
    for (;;) {
        const uint16_t key = read_key(m);
        if (key == key_space) soundkit::sound_kit_play_sample(m, effect_voice, effect);
        if (key == key_escape) return;
    }
}

int run(pc::Cpu& m) {
    const pc::FarPtr object_file_name = m.program_data("object file name", object_file_name_bytes);
    const pc::FarPtr setup = m.program_data("setup", soundkit::setup_record::size_bytes);

    // Start-up.
    m.memory().fill(object_file_name, 0, object_file_name_bytes);
    const char* object_name = "KORVAX.001";
    m.memory().write_block(object_file_name, {reinterpret_cast<const uint8_t*>(object_name), std::strlen(object_name)});
    load_object(m, object_name);

    pc::crt_clrscr(m);
    if (!start_sound_kit(m, setup)) return 1;
    const pc::FarPtr module = load_module(m, "KORVAX.003", 0);
    if (module.is_null()) return loader_failure(m);
    const pc::FarPtr effect = load_sample(m, "KORVAX.005", 0);
    if (effect.is_null()) return loader_failure(m);
    soundkit::sound_kit_setup_voices(m, m.memory().read16(module + soundkit::song_header::channel_count),
                                     m.memory().read8(module + soundkit::song_header::amplification));
    pc::crt_clrscr(m);
    start_music(m, module);

    // Pictures and the main show.
    vga13_set_mode(m);
    EntryPictures pictures(m);
    if (!pictures.construct_and_load()) return picture_failure(m, module, effect);
    pictures.second().show(transition::split_slide_v);
    wait_by_dos_clock(m, 3);
    pictures.second().hide(transition::palette_fade);
    text_set_mode(m);
    prepare_object();
    modex_text_init(m);
    run_message_sequence(m);
    release_object(m);
    modex_restore_text_mode(m);
    vga13_set_mode(m);
    pictures.first().show(transition::column_wipe);
    wait_for_escape(m, effect);

    // Shutdown.
    sound_shutdown(m, module, effect);
    pictures.first().hide(transition::vertical_blinds);
    text_set_mode(m);
    pc::crt_system(m, "del sound.cfg");
    pc::crt_clrscr(m);
    print_end_text(m);
    pictures.destroy();
    return 0;
}
}  // namespace

uint16_t read_key(pc::Cpu& m) {
    const uint16_t word = pc::bios_read_key(m);
    const uint16_t ascii = word & 0xFF;
    return ascii != 0 ? ascii : word;
}

int korvax_main(pc::Cpu& m) {
    try {
        return run(m);
    } catch (const pc::ProgramExit& exit) {
        return exit.status();
    }
}

}  // namespace korvax
