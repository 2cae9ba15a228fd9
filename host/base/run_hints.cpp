/*
 * Gathers what a finished run can tell about itself and words it as hints. console_text() watches
 * the program's output during the run for the sound failure message, and report() afterwards
 * combines that with what the PC says about files not found and the cards' contact. The helpers
 * above them only build the phrases, so each hint is independent and a run with nothing to explain
 * prints nothing.
 */
#include "host/base/run_hints.h"

#include <algorithm>
#include <cctype>

#include "host/base/data_folder.h"

namespace host {

namespace {
// Written without a prefix, as the hints show ports: 0x220 becomes "220". The buffer holds seven
// digits and the terminator.
std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

const char* blaster_name(pc::SoundBlasterModel model) {
    switch (model) {
    case pc::SoundBlasterModel::sound_blaster_2:
        return "Sound Blaster 2.0";
    case pc::SoundBlasterModel::sound_blaster_pro:
        return "Sound Blaster Pro";
    default:
        return "Sound Blaster 16";
    }
}

// "KORVAX.002", "KORVAX.002 and KORVAX.004", "A, B and C".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item but the first, and the last one gets " and ": three
        // items give "A, B and C", one stands alone, none gives empty text.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string numbers(const std::vector<int>& values) {
    std::vector<std::string> items;
    for (int v : values) items.push_back(std::to_string(v));
    return listed(items);
}

// "IRQ 7 and DMA 3": what the program set up, as the card's line names them.
std::string set_up(const pc::SoundContact& contact, bool with_dma) {
    std::string text = contact.irqs_opened.empty() ? "no interrupt line" : "IRQ " + numbers(contact.irqs_opened);
    if (with_dma) {
        text += contact.dma_channels_opened.empty() ? " and no DMA channel"
                                                    : " and DMA " + numbers(contact.dma_channels_opened);
    }
    return text;
}
}  // namespace

std::string fitted_cards(const pc::SoundCardSettings& cards) {
    std::vector<std::string> fitted;
    if (cards.sound_blaster != pc::SoundBlasterModel::none) {
        const pc::CardWiring& w = cards.sound_blaster_wiring;
        fitted.push_back(std::string("a ") + blaster_name(cards.sound_blaster) + " at port " + hex(w.io_port) +
                         ", IRQ " + std::to_string(w.irq) + ", DMA " + std::to_string(w.dma_channel));
    }
    if (cards.ultrasound) {
        const pc::CardWiring& w = cards.ultrasound_wiring;
        fitted.push_back("a Gravis Ultrasound at port " + hex(w.io_port) + ", IRQ " + std::to_string(w.irq));
    }
    return fitted.empty() ? "no sound card" : listed(fitted);
}

void RunHints::console_text(std::string_view text) {
    if (sound_failed_) return;
    // The new text is joined to the kept tail before the search, so a message printed as "Error
    // Init" and then "ializing the Sound System." is still found. The tail is cut to the message's
    // length only after the search, since cutting first could lose a match inside a long write.
    tail_.append(text);
    if (tail_.find(sound_failure) != std::string::npos) sound_failed_ = true;
    if (tail_.size() > sound_failure.size()) tail_.erase(0, tail_.size() - sound_failure.size());
}

void RunHints::report(const pc::Pc& pc, std::FILE* err) const {
    std::vector<std::string> missing;
    // Names are compared in upper case, and each data file is listed once however often the
    // program tried it. Other files the program failed to find are left out, as the hint is about
    // the data folder alone.
    for (const std::string& name : pc.files_not_found()) {
        const std::string file = upper(name);
        const bool data = std::find(data_file_names.begin(), data_file_names.end(), file) != data_file_names.end();
        if (data && std::find(missing.begin(), missing.end(), file) == missing.end()) missing.push_back(file);
    }
    if (!missing.empty()) {
        // With an error code, a path that cannot be made absolute does not throw here.
        std::error_code unknown;
        const std::filesystem::path folder = std::filesystem::absolute(pc.settings().dos_directory, unknown);
        std::fprintf(err,
                     "korvax: the program could not open %s in %s: run korvax in the folder that holds the data "
                     "files (such as build/release/data), or pass --dir DIR.\n",
                     listed(missing).c_str(), folder.c_str());
    }
    const pc::SoundCardSettings& cards = pc.settings().sound_cards;
    if (sound_failed_) {
        std::fprintf(err,
                     "korvax: the emulated PC has %s: answer the dialog with those (--setup sb16 or --setup gus "
                     "does), or fit the cards otherwise (see --help).\n",
                     fitted_cards(cards).c_str());
    }
    const pc::SoundContact contact = pc.sound_contact();
    const auto silent = [&](const pc::CardContact& card, const std::string& name, bool with_dma) {
        // One mismatch is enough for the hint. A card on IRQ 5 and DMA 1, with a program that
        // opened IRQ 7 and DMA 3, gives both pairs in the line. The Ultrasound is reported by its
        // IRQ alone.
        if (!card.irq_unheard && !card.dma_unserved) return;
        std::string used = "IRQ " + std::to_string(card.wiring.irq);
        if (with_dma) used += " and DMA " + std::to_string(card.wiring.dma_channel);
        std::fprintf(err, "korvax: the %s stayed silent: it is on %s, but the program set up %s.\n", name.c_str(),
                     used.c_str(), set_up(contact, with_dma).c_str());
    };
    silent(contact.sound_blaster, blaster_name(cards.sound_blaster), true);
    silent(contact.ultrasound, "Gravis Ultrasound", false);
}

}  // namespace host
