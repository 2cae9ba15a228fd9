/*
 * Asks for the sound card and its settings on the console, builds the setup record from the
 * answers, and saves it to and loads it from the setup file. Each menu is paired with a table, and
 * the number typed is used as the index into it. The caller runs the questions, then the write,
 * then the read. The write reports nothing, so a missing or short file shows up only in the read's
 * result.
 */
#include "driver/sound_setup.h"

#include <array>
#include <optional>

#include "crt/crt.h"
#include "pc/pc.h"
#include "soundkit/setup_record.h"

namespace korvax {

namespace {
using namespace soundkit;

constexpr const char* setup_file_name = "SOUND.CFG";

// The numbers in each menu are positions in its answer table, so an entry added, removed or moved
// in one needs the same change in the other.
constexpr const char* source_menu =
    "\nSelect Sound Source...\n\n0. No Sound\n1. Sound Blaster\n2. Sound Blaster Pro\n3. Sound Blaster 16\n"
    "4. Gravis Ultrasound\n>";
constexpr const char* port_menu =
    "\nSelect I/O Port...\n\n0. 210\n1. 220\n2. 230\n3. 240\n4. 250\n5. 260\n6. 270\n7. 280\n>";
constexpr const char* irq_menu = "\nSelect IRQ...\n\n0. 2\n1. 3\n2. 5\n3. 7\n4. 10\n5. 11\n6. 12\n7. 15\n>";
constexpr const char* dma_menu = "\nSelect DMA Channel...\n\n0. 0\n1. 1\n2. 3\n>";
constexpr const char* rate_menu =
    "\nSelect Mixing Rate...\n\n0. 8000\n1. 12000\n2. 16000\n3. 20000\n4. 22000\n5. 28000\n6. 36000\n7. 44100\n>";

// The answer tables: the number typed is the index.
constexpr std::array<uint8_t, 5> card_types{card_type::none, card_type::sound_blaster, card_type::sound_blaster_pro,
                                            card_type::sound_blaster_16, card_type::ultrasound};
using pc::card_wiring::dma_channels;
using pc::card_wiring::io_ports;
using pc::card_wiring::irqs;
constexpr std::array<uint16_t, 8> mix_rates{8000, 12000, 16000, 20000, 22000, 28000, 36000, 44100};

// Applies to the Sound Blaster and Sound Blaster Pro only: 28000, 36000 and 44100 all become
// 22050, while 22000 and below stay as chosen.
constexpr uint16_t sound_blaster_rate_cap = 22050;

// Asks until the answer is a number of the menu; the question is put again
// after anything else. Nothing at the end of the input.
template <typename T, size_t N>
std::optional<size_t> ask(pc::Cpu& m, const char* menu, const std::array<T, N>&) {
    for (;;) {
        pc::crt_puts(m, menu);
        int16_t answer = 0;
        const int got = pc::crt_scan_int(m, &answer);
        if (got == pc::crt_eof) return std::nullopt;
        // Only the table's size matters here: with the five card types, 0 to 4 are accepted and -1
        // or 5 leads to the question again.
        if (got == 1 && answer >= 0 && static_cast<size_t>(answer) < N) return static_cast<size_t>(answer);
        // The rest of a rejected line is dropped, as text that is not a number would otherwise
        // still be waiting at the next scan.
        if (!pc::crt_skip_line(m)) return std::nullopt;
    }
}
}  // namespace

bool run_sound_setup(pc::Cpu& m, pc::FarPtr record) {
    pc::Memory& memory = m.memory();
    // Zeroed first, so fields left unset, as when no card is chosen, have a defined value in the
    // saved file.
    memory.fill(record, 0, setup_record::size_bytes);

    const auto source = ask(m, source_menu, card_types);
    if (!source) return false;
    const uint8_t card = card_types[*source];
    if (card == card_type::none) {
        memory.write8(record + setup_record::card_type, card_type::none);
        return true;
    }
    const auto port = ask(m, port_menu, io_ports);
    if (!port) return false;
    const auto irq = ask(m, irq_menu, irqs);
    if (!irq) return false;
    const auto dma = ask(m, dma_menu, dma_channels);
    if (!dma) return false;
    const auto rate = ask(m, rate_menu, mix_rates);
    if (!rate) return false;

    uint16_t mix_rate = mix_rates[*rate];
    if ((card == card_type::sound_blaster || card == card_type::sound_blaster_pro) &&
        mix_rate >= sound_blaster_rate_cap) {
        mix_rate = sound_blaster_rate_cap;
    }

    // Stored only once every question is answered; if the input ends earlier, the record stays all
    // zero.
    memory.write8(record + setup_record::card_type, card);
    memory.write16(record + setup_record::io_port, io_ports[*port]);
    memory.write8(record + setup_record::irq, irqs[*irq]);
    memory.write8(record + setup_record::dma_channel, dma_channels[*dma]);
    memory.write16(record + setup_record::mix_rate, mix_rate);
    return true;
}

void write_setup_file(pc::Cpu& m, pc::FarPtr record) {
    pc::CrtFile* file = pc::crt_fopen(m, setup_file_name, "wb");
    // Gives up silently when the file cannot be opened, leaving any failure to be noticed by the
    // caller's later read.
    if (file == nullptr) return;
    pc::crt_fwrite(m, record, setup_record::size_bytes, 1, file);
    pc::crt_fclose(m, file);
}

int read_setup_file(pc::Cpu& m, pc::FarPtr record) {
    pc::CrtFile* file = pc::crt_fopen(m, setup_file_name, "rb");
    if (file == nullptr) return 1;
    // Read as single bytes so that the count can be compared with the full record size. A short
    // file returns 1, though the record may already hold the bytes that were read; the contents
    // themselves are not checked.
    const uint32_t got = pc::crt_fread(m, record, 1, setup_record::size_bytes, file);
    pc::crt_fclose(m, file);
    return got == setup_record::size_bytes ? 0 : 1;
}

}  // namespace korvax
