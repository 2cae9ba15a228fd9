/*
 * Holds one map from name to file in which a missing entry means the folder decides, a null one
 * means removed, and a set one holds the written bytes. Lookups and size sums read that map, and
 * put checks the capacity before it changes it.
 */
#include "pc/dos/dos_layer.h"

namespace pc {

DosLayer::Seen DosLayer::seen(const std::string& name) const {
    const auto found = files_.find(name);
    if (found == files_.end()) return Seen::through;
    return found->second ? Seen::written : Seen::removed;
}

std::shared_ptr<DosLayer::File> DosLayer::file(const std::string& name) const {
    const auto found = files_.find(name);
    return found == files_.end() ? nullptr : found->second;
}

uint64_t DosLayer::bytes_held() const {
    uint64_t held = 0;
    for (const auto& [name, file] : files_) held += file ? file->bytes.size() : 0;
    return held;
}

uint64_t DosLayer::room_for(const File& file) const {
    // With 60 MiB in the other files the result is 4 MiB, whatever this file holds now.
    const uint64_t others = bytes_held() - file.bytes.size();
    return others >= capacity_bytes ? 0 : capacity_bytes - others;
}

std::shared_ptr<DosLayer::File> DosLayer::put(const std::string& name, std::vector<uint8_t> bytes) {
    const auto old = file(name);
    const uint64_t others = bytes_held() - (old ? old->bytes.size() : 0);
    if (others + bytes.size() > capacity_bytes) return nullptr;
    // A handle still open on the old file keeps it; the name stands for the new one.
    auto made = std::make_shared<File>();
    made->bytes = std::move(bytes);
    files_[name] = made;
    return made;
}

// Erasing the entry instead would let the folder's own file show through again.
void DosLayer::remove(const std::string& name) { files_[name] = nullptr; }

std::optional<std::vector<uint8_t>> DosLayer::bytes_of(const std::string& name) const {
    const auto found = file(name);
    // Removed and never written both end here; an empty file gives an empty vector.
    if (!found) return std::nullopt;
    return found->bytes;
}

}  // namespace pc
