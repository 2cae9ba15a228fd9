#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "host/base/exit_status.h"
#include "host/base/options.h"

namespace host {

// The intro's five data files, as it opens them from the DOS current directory.
inline constexpr std::array<const char*, 5> data_file_names = {"KORVAX.001", "KORVAX.002", "KORVAX.003", "KORVAX.004",
                                                               "KORVAX.005"};


// Where korvax looks for its data, and where a run with installed data keeps its DOS folder.
struct DataPlaces {
    std::filesystem::path start_folder;    // where korvax was started
    std::filesystem::path installed_data;  // the data installed with the executable; empty when unknown
    std::filesystem::path user_folder;     // the per-user DOS folder; empty when there is no home to put it in
};

// This process's places: the current folder, the data folder installed beside
// the executable (found from its own path, so that a moved prefix still works)
// and the per-user data folder.
DataPlaces this_process_places();

// Whether a folder holds any of the data files, named in any case as DOS finds them.
bool holds_data_files(const std::filesystem::path& folder);

struct DosFolder {
    std::filesystem::path path;  // empty when there is none; then `error` says why
    int status = 0;
    std::string error;
    std::vector<std::string> notes;  // what was left as it is, to be said
};

// The DOS folder of a run without --dir: the start folder when it holds any
// of the data files; otherwise the per-user folder, made on first use and
// given a copy of every installed data file that it lacks or holds otherwise
// (only regular files: anything else of a data file's name is left and noted).
// Nothing is written anywhere else, and never into the installed data: started
// there, the run uses the per-user folder too.
DosFolder choose_dos_folder(const DataPlaces& places);

// Chooses the DOS folder of this process when --dir did not name one. Returns
// 0, or the exit status after saying on `err` what was wrong.
int settle_dos_folder(HostOptions& options, std::FILE* err);

// With --dir-writes, takes the DOS folder's lock for this process: 0, or the
// exit status after saying on `err` that another run writes into it.
int lock_written_folder(const HostOptions& options, common::FolderLock& lock, std::FILE* err);

}  // namespace host
