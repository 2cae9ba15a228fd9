/*
 * Turns a simple WAVE file into a sample record that the kit can play. load_sample allocates the
 * record and opens the file, and read_wave checks the header, fills the record, reads the data and
 * uploads it, in that order. read_wave reports its data block through a reference, so load_sample
 * can free both blocks when any step fails. A finished record follows the same ownership rules as
 * a module's instrument, which lets free_sample release either.
 */
#include "sound/sample_loader.h"

#include "crt/crt.h"
#include "sound/loader_io.h"
#include "sound/sound_error.h"
#include "soundkit/records.h"
#include "soundkit/sound_kit.h"

namespace korvax {

namespace {
using namespace soundkit;
using loader_io::fail;
namespace code = sound_error_code;

// The canonical header, read as one block.
namespace wave {
// Must not exceed loader_io::header_buffer_bytes, since the whole header is read into that buffer.
constexpr uint16_t header_bytes = 44;
constexpr uint16_t riff = 0;
constexpr uint16_t form = 8;
constexpr uint16_t format_chunk = 12;
constexpr uint16_t format_tag = 20;
constexpr uint16_t channels = 22;
constexpr uint16_t sample_rate = 24;
constexpr uint16_t bits_per_sample = 34;
constexpr uint16_t data_chunk = 36;
constexpr uint16_t data_length = 40;
}  // namespace wave

constexpr uint16_t pcm = 1;
constexpr uint8_t full_volume = 64;
constexpr uint16_t memory_type_own_copy = 2;

// The tags are tested at fixed offsets, so a file with another chunk between the format and the
// data is refused, even if its samples would suit.
bool header_fits(pc::Cpu& m, pc::FarPtr h) {
    pc::Memory& memory = m.memory();
    const uint32_t rate = memory.read32(h + wave::sample_rate);
    return loader_io::has_tag(m, h + wave::riff, "RIFF") && loader_io::has_tag(m, h + wave::form, "WAVE") &&
           loader_io::has_tag(m, h + wave::format_chunk, "fmt ") &&
           loader_io::has_tag(m, h + wave::data_chunk, "data") && memory.read16(h + wave::format_tag) == pcm &&
           memory.read16(h + wave::channels) == 1 && memory.read16(h + wave::bits_per_sample) == 8 &&
           // A rate of 0 has no period, and one above the period clock would give period 0.
           rate != 0 && rate <= period_clock_hz;
}

// Needs a header that passed header_fits: a rate of 0 would divide by zero here. A rate equal to
// the period clock gives the shortest period, 1.
void fill_record(pc::Cpu& m, pc::FarPtr h, pc::FarPtr sample) {
    pc::Memory& memory = m.memory();
    const uint32_t rate = memory.read32(h + wave::sample_rate);
    memory.write16(sample + sample_record::period,
                   static_cast<uint16_t>(static_cast<int32_t>(period_clock_hz) / static_cast<int32_t>(rate)));
    memory.write32(sample + sample_record::length, memory.read32(h + wave::data_length));
    memory.write16(sample + sample_record::rate, static_cast<uint16_t>(rate));
    memory.write8(sample + sample_record::volume, full_volume);
}

// Reads the WAVE into the zero-filled record; on false, sound_error says why
// and `data` holds whatever was allocated for the samples.
bool read_wave(pc::Cpu& m, int file, uint32_t offset, pc::FarPtr sample, pc::FarPtr& data) {
    pc::Memory& memory = m.memory();
    const pc::FarPtr header = loader_io::header_buffer(m);
    if (pc::crt_lseek(m, file, static_cast<int32_t>(offset), pc::crt_seek_set) < 0) return fail(m, code::file_damaged);
    if (!loader_io::read_exactly(m, file, header, wave::header_bytes)) return fail(m, code::file_damaged);
    if (!header_fits(m, header)) return fail(m, code::invalid_format);
    fill_record(m, header, sample);
    const uint32_t length = memory.read32(sample + sample_record::length);
    // sample_data is still null from the zero fill, so free_sample later leaves the kit alone.
    if (length == 0) return true;  // like an empty instrument: no data, nothing for the kit

    data = pc::crt_farmalloc(m, length);
    // The upload is given only the record, so the pointer must be stored there first.
    memory.write_far(sample + sample_record::sample_data, data);
    if (data.is_null()) return fail(m, code::no_system_memory);
    const int got = pc::crt_read(m, file, data, static_cast<uint16_t>(length));
    // Taken as a signed 16-bit count: 32768 bytes or more cannot match.
    if (static_cast<int16_t>(got) != static_cast<int64_t>(length)) return fail(m, code::file_damaged);
    if (sound_kit_upload_sample(m, sample) != 0) return fail(m, code::no_card_memory);
    if (sound_kit_memory_type(m) == memory_type_own_copy) {
        pc::crt_farfree(m, data);
        // Only the local pointer is cleared. The one in the record stays as it is, since
        // free_sample takes a non-null value to mean the kit holds this sample.
        data = {};
    }
    return true;
}
}  // namespace

pc::FarPtr load_sample(pc::Cpu& m, const char* path, uint32_t offset) {
    const pc::FarPtr sample = loader_io::allocate_record(m, sample_record::size_bytes);
    if (sample.is_null()) return {};
    const int file = loader_io::open_for_record(m, path, sample);
    if (file < 0) return {};
    // Stays null until read_wave allocates the block, so early failures leave no data behind.
    pc::FarPtr data;
    const bool loaded = read_wave(m, file, offset, sample, data);
    pc::crt_close(m, file);
    if (!loaded) {
        // The upload is the last step that can fail, so the kit holds nothing for this sample and
        // direct frees are enough.
        pc::crt_farfree(m, data);
        pc::crt_farfree(m, sample);
        return {};
    }
    return sample;
}

}  // namespace korvax
