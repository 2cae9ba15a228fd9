#include "web/page_host.h"

#include <emscripten.h>

#include "pc/core/frame.h"
#include "pc/host_face.h"
#include "web/page_imports.h"

namespace web {

PageHostLink::PageHostLink(bool headless, std::string setup_answers)
    : headless_(headless), answers_(std::move(setup_answers)), mixer_([](std::span<const int16_t> frames) {
          korvax_page_audio(frames.data(), static_cast<int>(frames.size() / 2));
      }) {}

void PageHostLink::console_write(std::string_view text) {
    korvax_page_console(text.data(), static_cast<int>(text.size()));
}

int PageHostLink::console_read() {
    if (answered_ < answers_.size()) return static_cast<unsigned char>(answers_[answered_++]);
    return headless_ ? -1 : pc::console_nothing_yet;
}

void PageHostLink::diagnostic(std::string_view line) {
    korvax_page_diagnostic(line.data(), static_cast<int>(line.size()));
}

void PageHostLink::frame(const pc::Frame& f) {
    if (!headless_) {
        show(f);
        return;
    }
    // Headless, the canvas is drawn only when the page gets its turn; every frame is told.
    korvax_page_frame_info(static_cast<double>(f.number), static_cast<double>(f.time_ps / 1000), f.width, f.height,
                           static_cast<uint32_t>(f.pixel_hash >> 32), static_cast<uint32_t>(f.pixel_hash),
                           f.start_address, f.pel_panning);
}

void PageHostLink::show(const pc::Frame& f) {
    if (f.revision == shown_revision_ && f.width == shown_width_ && f.height == shown_height_) return;
    draw(f);
}

void PageHostLink::draw(const pc::Frame& f) {
    if (f.width <= 0 || f.height <= 0 || f.rgb.empty()) return;
    shown_revision_ = f.revision;
    shown_width_ = f.width;
    shown_height_ = f.height;
    korvax_page_frame(f.rgb.data(), f.width, f.height);
}

void PageVirtualClock::wait_until(int64_t target_ps) {
    clock_.wait_until(target_ps);
    const double now_ms = emscripten_get_now();
    if (now_ms - last_yield_ms_ < slice_ms) return;
    before_yield_();
    korvax_page_sleep(0);
    last_yield_ms_ = emscripten_get_now();
}

void page_wait(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    korvax_page_sleep(std::max(0.0, std::chrono::duration<double, std::milli>(left).count()));
}

void take_page_keys(pc::Pc& pc) {
    for (int key = korvax_page_next_key(); key >= 0; key = korvax_page_next_key()) {
        pc.press_key(static_cast<uint16_t>(key));
    }
}

}  // namespace web
