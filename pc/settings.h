#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pc/core/civil_time.h"
#include "pc/core/memory_map.h"
#include "pc/sound/sound_cards.h"

namespace pc {

// How the emulated PC is fitted out: set by the host's options.
struct MachineSettings {
    uint32_t far_heap_bytes = memory_map::default_far_heap_bytes;
    std::filesystem::path dos_directory = ".";  // the DOS current directory
    bool dos_writes_through = false;            // what the program writes goes into that folder, not the run's layer
    // Files the run's layer starts with, by DOS name, over the folder's (an empty
    // dos_directory: a folder with nothing in it), for a host that hands DOS its files.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> dos_files;
    CivilTime start_time;                       // what the battery clock reads at power-on
    int64_t idle_escape_ps = 0;                 // >0: Escape is typed after a key wait this long with no key to come
    int64_t time_limit_ps = 0;                  // >0: the run is stopped when emulated time reaches it
    SoundCardSettings sound_cards;
};

}  // namespace pc
