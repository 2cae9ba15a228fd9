#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pc {

// What one run writes into its DOS folder, kept apart from the folder in
// memory: a file the program makes, or opens to write, lives here from then
// on (copied up from the folder when it was there), and one it removes is
// marked gone. Lookups come here first and fall through to the folder, so
// the run sees the folder as it left it, and the folder never changes; any
// number of runs can share one. Nothing here outlives the run.
class DosLayer {
public:
    // A file's bytes, shared by the handles open on it.
    struct File {
        std::vector<uint8_t> bytes;
    };

    // At most this much is held, as on a small disk; a write past it writes fewer bytes, as DOS on a full disk.
    static constexpr uint64_t capacity_bytes = 64ull << 20;

    enum class Seen { through, written, removed };
    // What the run sees for an upper-case name: the folder's entry, a file of the layer, or nothing.
    Seen seen(const std::string& name) const;
    // The layer's file of the name; null unless seen() is written.
    std::shared_ptr<File> file(const std::string& name) const;

    // The file of the name is now `bytes` (empty for a create): null when that would not fit.
    std::shared_ptr<File> put(const std::string& name, std::vector<uint8_t> bytes = {});
    void remove(const std::string& name);

    // How many bytes a file may grow to at most, its own included, for what the layer still has room for.
    uint64_t room_for(const File& file) const;
    uint64_t bytes_held() const;
    // What the layer holds of the name: its bytes, or nothing when it holds no file of it.
    std::optional<std::vector<uint8_t>> bytes_of(const std::string& name) const;
    // Every file made or removed is forgotten: the folder is seen as it is.
    void clear() { files_.clear(); }

private:
    std::map<std::string, std::shared_ptr<File>> files_;  // null: removed
};

}  // namespace pc
