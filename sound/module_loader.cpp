/*
 * Loads a chunked music file into one far-memory record and releases it again. load_module
 * allocates the zeroed record and opens the file; read_chunks then walks the chunks, storing the
 * song header, instruments and patterns in the order they come. Each loaded block goes into the
 * record's slots at once, so free_module can clean up after a failure at any point as well as
 * after normal use. Who owns the sample data depends on the kit's memory type: loading and freeing
 * test the same value and must agree.
 */
#include "sound/module_loader.h"

#include "crt/crt.h"
#include "sound/loader_io.h"
#include "sound/sound_error.h"
#include "soundkit/records.h"
#include "soundkit/sound_kit.h"

namespace korvax {

namespace {
using namespace soundkit;
using loader_io::fail;
using loader_io::read_exactly;
namespace code = sound_error_code;

constexpr uint16_t riff_header_bytes = 12;
constexpr uint16_t chunk_header_bytes = 8;
constexpr uint16_t memory_type_own_copy = 2;

// Slots hold 4-byte far pointers, so index 3 lies 12 bytes past the start of the table.
pc::FarPtr slot(pc::FarPtr module, uint16_t slots, int index) {
    return module + static_cast<int32_t>(slots + 4 * index);
}

// A header shorter than the record's is accepted; the bytes it does not cover stay zero from the
// allocation.
bool read_song(pc::Cpu& m, int file, pc::FarPtr module, uint32_t length) {
    // Longer than the header in the record: refused rather than written past it.
    if (length > song_header::size_bytes) return fail(m, code::invalid_format);
    const int got = pc::crt_read(m, file, module + module_record::song_header, static_cast<uint16_t>(length));
    if (static_cast<int16_t>(got) != static_cast<int64_t>(length)) return fail(m, code::file_damaged);
    return true;
}

bool skip_chunk(pc::Cpu& m, int file, uint32_t length) {
    // A length past 2 GiB would seek backwards as a signed offset, and could loop for ever.
    if (length > INT32_MAX || pc::crt_lseek(m, file, static_cast<int32_t>(length), pc::crt_seek_cur) < 0) {
        return fail(m, code::file_damaged);
    }
    return true;
}

// Walks the chunks, filling the record; on false, sound_error says why.
bool read_chunks(pc::Cpu& m, int file, uint32_t offset, pc::FarPtr module) {
    pc::Memory& memory = m.memory();
    const pc::FarPtr header = loader_io::header_buffer(m);
    if (pc::crt_lseek(m, file, static_cast<int32_t>(offset), pc::crt_seek_set) < 0) return fail(m, code::file_damaged);
    if (!read_exactly(m, file, header, riff_header_bytes)) return fail(m, code::file_damaged);
    if (!loader_io::has_tag(m, header, "RIFF") || !loader_io::has_tag(m, header + 8, "DSMF")) {
        return fail(m, code::invalid_format);
    }
    // The RIFF size counts the form type, which was read with the first 12 bytes, so 4 comes off.
    // With a size of 112, 108 bytes remain, which is one chunk of 100 data bytes and its 8-byte
    // header.
    uint32_t remaining = memory.read32(header + 4) - 4;
    int instruments = 0;
    int patterns = 0;
    while (remaining != 0) {
        if (!read_exactly(m, file, header, chunk_header_bytes)) return fail(m, code::file_damaged);
        const uint32_t length = memory.read32(header + 4);
        // The whole chunk is counted off before its data is read. The loop ends only when the
        // count reaches exactly 0, so the chunk lengths must add up to the RIFF size.
        remaining -= length + chunk_header_bytes;
        if (loader_io::has_tag(m, header, "SONG")) {
            if (!read_song(m, file, module, length)) return false;
        } else if (loader_io::has_tag(m, header, "INST")) {
            // Checked before loading, so a chunk beyond the last slot is neither read nor written
            // past the table.
            if (instruments == module_record::instrument_slot_count) return fail(m, code::invalid_format);
            const pc::FarPtr sample = load_instrument(m, file);
            // Stored even when null: free_module skips a null sample, and the earlier slots are
            // already in the record for it to release.
            memory.write_far(slot(module, module_record::instrument_slots, instruments++), sample);
            if (sample.is_null()) return false;
        } else if (loader_io::has_tag(m, header, "PATT")) {
            if (patterns == module_record::pattern_slot_count) return fail(m, code::invalid_format);
            // This reads the block's length word into the same header buffer, so the chunk tag is
            // gone afterwards.
            const pc::FarPtr block = load_pattern(m, file);
            memory.write_far(slot(module, module_record::pattern_slots, patterns++), block);
            if (block.is_null()) return false;
        } else if (!skip_chunk(m, file, length)) {
            return false;
        }
    }
    return true;
}

// Reads the sample data and hands it to the kit; on false the caller releases `data`.
bool load_sample_data(pc::Cpu& m, int file, pc::FarPtr sample, pc::FarPtr data, uint32_t length) {
    // A length of 70000 asks for 4464 bytes, and no count that comes back can equal 70000, so the
    // load fails.
    const int got = pc::crt_read(m, file, data, static_cast<uint16_t>(length));
    // Only the low 16 bits of the length are asked for: longer data cannot match.
    if (got < 0 || static_cast<uint16_t>(got) != length) return fail(m, code::file_damaged);
    // The kit gets only the record, so its data pointer and length, and the data itself, must be
    // in place before this call.
    if (sound_kit_upload_sample(m, sample) != 0) return fail(m, code::no_card_memory);
    return true;
}
}  // namespace

pc::FarPtr load_module(pc::Cpu& m, const char* path, uint32_t offset) {
    const pc::FarPtr module = loader_io::allocate_record(m, module_record::size_bytes);
    if (module.is_null()) return {};
    const int file = loader_io::open_for_record(m, path, module);
    // open_for_record has already released the record here, so only the later failure path frees
    // it.
    if (file < 0) return {};
    if (!read_chunks(m, file, offset, module)) {
        // Frees the instruments and patterns loaded before the failure along with the record.
        free_module(m, module);
        pc::crt_close(m, file);
        return {};
    }
    pc::crt_close(m, file);
    return module;
}

pc::FarPtr load_instrument(pc::Cpu& m, int file) {
    pc::Memory& memory = m.memory();
    const pc::FarPtr sample = pc::crt_farmalloc(m, sample_record::size_bytes);
    if (sample.is_null()) {
        set_sound_error(m, code::no_system_memory);
        return {};
    }
    // The record comes straight from the file, its pointer field included, so sample_data means
    // nothing until it is overwritten below.
    if (!read_exactly(m, file, sample, sample_record::size_bytes)) {
        set_sound_error(m, code::file_damaged);
        pc::crt_farfree(m, sample);
        return {};
    }
    const uint32_t length = memory.read32(sample + sample_record::length);
    if (length == 0) {
        // Null also tells free_sample that there is no data to free and nothing to release in the
        // kit.
        memory.write_far(sample + sample_record::sample_data, {});  // nothing goes to the kit
        return sample;
    }
    const pc::FarPtr data = pc::crt_farmalloc(m, length);
    memory.write_far(sample + sample_record::sample_data, data);
    if (data.is_null()) {
        set_sound_error(m, code::no_system_memory);
        pc::crt_farfree(m, sample);
        return {};
    }
    // The kit has not accepted the sample on this path, so both blocks are freed directly and not
    // through free_sample.
    if (!load_sample_data(m, file, sample, data, length)) {
        pc::crt_farfree(m, data);
        pc::crt_farfree(m, sample);
        return {};
    }
    // A kit with its own copy no longer needs ours: the block we allocated, whatever sample_data says now.
    if (sound_kit_memory_type(m) == memory_type_own_copy) pc::crt_farfree(m, data);
    return sample;
}

pc::FarPtr load_pattern(pc::Cpu& m, int file) {
    const pc::FarPtr word = loader_io::header_buffer(m);
    if (!read_exactly(m, file, word, 2)) {
        set_sound_error(m, code::file_damaged);
        return {};
    }
    // The length counts its own two bytes: a block of 10 has 8 more to read.
    const uint16_t length = m.memory().read16(word);
    if (length < 2) {  // no room even for its own length word
        set_sound_error(m, code::file_damaged);
        return {};
    }
    const pc::FarPtr block = pc::crt_farmalloc(m, length);
    if (block.is_null()) {
        set_sound_error(m, code::no_system_memory);
        return {};
    }
    // The length word was consumed from the file into the header buffer, so it is put back at the
    // front of the block.
    m.memory().write16(block + pattern_block::length, length);
    const auto rest = static_cast<uint16_t>(length - 2);
    if (!read_exactly(m, file, block + pattern_block::first_row, rest)) {
        set_sound_error(m, code::file_damaged);
        pc::crt_farfree(m, block);
        return {};
    }
    return block;
}

void free_module(pc::Cpu& m, pc::FarPtr module) {
    if (module.is_null()) return;
    pc::Memory& memory = m.memory();
    // Every slot is visited rather than a stored count, because loading may have stopped anywhere;
    // unused slots are still null from the zero fill.
    for (int i = 0; i < module_record::instrument_slot_count; ++i) {
        free_sample(m, memory.read_far(slot(module, module_record::instrument_slots, i)));
    }
    for (int i = 0; i < module_record::pattern_slot_count; ++i) {
        free_pattern(m, memory.read_far(slot(module, module_record::pattern_slots, i)));
    }
    pc::crt_farfree(m, module);
}

void free_sample(pc::Cpu& m, pc::FarPtr sample) {
    if (sample.is_null()) return;
    const pc::FarPtr data = m.memory().read_far(sample + sample_record::sample_data);
    // A non-null pointer marks a sample the kit accepted. When the kit keeps its own copy, the
    // host block was freed at load time, so the pointer serves only as that mark and must not be
    // freed again.
    if (!data.is_null()) {
        // The kit's share goes first, while the record it is given still exists.
        sound_kit_free_sample(m, sample);
        if (sound_kit_memory_type(m) != memory_type_own_copy) pc::crt_farfree(m, data);
    }
    pc::crt_farfree(m, sample);
}

void free_pattern(pc::Cpu& m, pc::FarPtr block) { pc::crt_farfree(m, block); }

}  // namespace korvax
