/*
 * Turns the PC's snapshots into a panel and joins it to the picture in one frame. refresh takes a
 * snapshot and compares it with what was kept from earlier ones to learn marks, rates and pages;
 * panel draws the result only when someone asks, once per refresh. compose puts the scaled picture
 * in the left half and the panel in the right, rewriting just the half that changed. Revision
 * counters and keys carry this from step to step, so the composite's buffer has to keep its pixels
 * between calls.
 */
#include "host/xray/xray_view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "host/audio/level_meter.h"
#include "host/xray/xray_canvas.h"
#include "host/xray/xray_panel.h"
#include "pc/core/clock.h"

namespace host {

namespace {
constexpr int64_t rate_span_ps = pc::ps_per_second;

// Planes in a nibble, without a processor's popcount instruction to count them.
constexpr std::array<int, 16> plane_count{0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Compares the place only, so two writes to one register match whatever was written.
bool same_register(const pc::RegisterWrite& a, const pc::RegisterWrite& b) {
    return a.unit == b.unit && a.index == b.index;
}
bool register_before(const pc::RegisterWrite& a, const pc::RegisterWrite& b) {
    return a.unit != b.unit ? a.unit < b.unit : a.index < b.index;
}

// The pixels of one page that the last refresh wrote, and those it wrote zeros to, with their box.
struct PageWrites {
    int written = 0;
    int zeros = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // of the zeros, inclusive
};

// A cell's low nibble marks the planes written, its high nibble those written with zeros. Each
// address spans four pixels, the lowest bit leftmost: zeros of 0110 in column 10 cover x 41 to 42.
// `first` is the page's display start.
PageWrites page_writes(const pc::VideoSnapshot& v, uint32_t first) {
    PageWrites w;
    const int units = std::max(v.offset_units, 1);
    for (int row = 0; row < v.display_rows; ++row) {
        for (int column = 0; column < units; ++column) {
            const uint32_t address = first + static_cast<uint32_t>(row * units + column);
            const uint8_t noted = v.writes[v.cell_offset(address)];
            if (noted == 0) continue;
            w.written += plane_count[noted & 0x0F];
            const unsigned zeros = noted >> 4;
            if (zeros == 0) continue;
            const int x_first = column * 4 + std::countr_zero(zeros);
            const int x_last = column * 4 + 31 - std::countl_zero(zeros);
            // The first cell with zeros sets the box, since the default 0 would win every later
            // min. This test must come before zeros is added to. Rows are walked downwards, so top
            // stays as set here and bottom takes the latest row.
            if (w.zeros == 0) {
                w.left = x_first;
                w.right = x_last;
                w.top = row;
            }
            w.zeros += plane_count[zeros];
            w.left = std::min(w.left, x_first);
            w.right = std::max(w.right, x_last);
            w.bottom = row;
        }
    }
    return w;
}
}  // namespace

// compose copies whole panel rows into the right half, so a panel wider than the header says would
// run past the end of the composite's rows.
static_assert(XrayView::panel_width == panel_layout::width && XrayView::panel_height == panel_layout::height);

XrayView::XrayView(pc::Pc& pc, const LevelMeter* meter)
    : pc_(pc),
      facts_(std::make_unique<PanelFacts>()),
      meter_(meter),
      canvas_(std::make_unique<Canvas>(panel_layout::width, panel_layout::height)) {
    pc_.watch(true);
}

// Uses the PC once more, so the PC must outlive the view.
XrayView::~XrayView() { pc_.watch(false); }

void XrayView::set_speed(double speed) { facts_->speed = speed; }

// Each call counts as one refresh: the learners replace what they remember of the last snapshot,
// so calling twice for one retrace would shorten the marks.
void XrayView::refresh() {
    pc_.snapshot(snapshot_);
    have_snapshot_ = true;
    ++refreshes_seen_;
    learn_marks();
    learn_rates();
    learn_pages();
    facts_->position_ps = snapshot_.time_ps;
    facts_->output_heard = meter_ != nullptr && meter_->heard();
    if (facts_->output_heard) facts_->output_peak = meter_->peaks();
}

// What was written in this refresh or the one before: the show draws a frame every second refresh.
void XrayView::learn_marks() {
    const pc::VideoSnapshot& v = snapshot_.video;
    facts_->dac_marked = v.dac_written | previous_dac_;
    // Keeps this refresh's own writes and not the merged set, which would carry every mark on for
    // ever. The registers below are kept the same way.
    previous_dac_ = v.dac_written;
    std::vector<pc::RegisterWrite>& merged = facts_->registers;
    merged = v.registers_written;
    // Older writes are added only for registers not written this time, so the newer entry stands
    // where both have one.
    for (const pc::RegisterWrite& r : previous_registers_) {
        if (std::none_of(merged.begin(), merged.end(), [&](const auto& m) { return same_register(m, r); })) {
            merged.push_back(r);
        }
    }
    std::sort(merged.begin(), merged.end(), register_before);
    previous_registers_ = v.registers_written;
}

// Rates over the last second of emulated time, from the counts since power-on.
void XrayView::learn_rates() {
    const pc::TimeSnapshot& t = snapshot_.time;
    // The newest sample goes on the end, then old ones leave the front while the second is still a
    // full second old. With samples at 0, 0.4, 0.9 and 1.5 s the cut is at 0.5 s, so 0 goes and
    // the rates cover 0.4 to 1.5 s.
    history_.push_back({snapshot_.time_ps, t.interrupts, t.raster_wait_ps});
    while (history_.size() > 2 && history_[1].time_ps <= snapshot_.time_ps - rate_span_ps) history_.pop_front();
    const Sample& first = history_.front();
    const double span_s = static_cast<double>(snapshot_.time_ps - first.time_ps) / pc::ps_per_second;
    // After the first snapshot the only sample is compared with itself; the span is zero and must
    // not be divided by.
    facts_->have_rates = span_s > 0;
    if (!facts_->have_rates) return;
    for (size_t irq = 0; irq < t.interrupts.size(); ++irq) {
        facts_->interrupts_per_second[irq] = static_cast<double>(t.interrupts[irq] - first.interrupts[irq]) / span_s;
    }
    facts_->raster_wait_share = static_cast<double>(t.raster_wait_ps - first.raster_wait_ps) /
                                static_cast<double>(snapshot_.time_ps - first.time_ps);
}

// Two pages are known once the display start has stood in two places a page
// apart; which is being drawn, and the box erased with zeros, follow the writes.
void XrayView::learn_pages() {
    const pc::VideoSnapshot& v = snapshot_.video;
    PageFacts& pages = facts_->pages;
    const Geometry geometry{v.offset_units, v.display_rows, v.address_shift};
    // Has to be worked out before geometry_ and last_start_ are overwritten below. A start that
    // moves together with the geometry is no flip, as the old address belongs to another layout.
    const bool flipped = geometry == geometry_ && v.start_address != last_start_;
    if (!(geometry == geometry_)) {
        // Addresses from the old geometry mean nothing in the new one, so all that was learnt of
        // the pages goes. geometry_ begins with -1s, which sends the first ordinary snapshot
        // through here too.
        geometry_ = geometry;
        have_other_start_ = false;
        pages = {};
    } else if (flipped) {
        other_start_ = last_start_;
        have_other_start_ = true;
    }
    last_start_ = v.start_address;

    // Addresses in one page. With 80 units and 200 rows it is 16000, so starts at 0 and 16000 make
    // two pages that just do not overlap, while a scroll by one row, 80 apart, does not count. The
    // upper page must also end within the distinct addresses.
    const uint32_t page_units = static_cast<uint32_t>(std::max(v.display_rows, 0) * std::max(v.offset_units, 0));
    const uint32_t low = std::min(v.start_address, other_start_);
    const uint32_t high = std::max(v.start_address, other_start_);
    pages.known =
        have_other_start_ && page_units > 0 && high - low >= page_units && high + page_units <= v.distinct_addresses();
    // The other fields keep their old values here, so they hold good only while known is set.
    if (!pages.known) return;
    // Flipping between the same two starts gives the same low and high, so the drawn page and
    // erase box survive it; a new pair begins afresh.
    if (pages.start[0] != low || pages.start[1] != high) {
        pages.start = {low, high};
        pages.drawn = -1;
        pages.have_erase = false;
    }
    pages.visible = v.start_address == high ? 1 : 0;

    const std::array<PageWrites, 2> writes{page_writes(v, low), page_writes(v, high)};
    // A refresh without writes keeps the page drawn before; equal counts go to page 0.
    if (writes[0].written + writes[1].written > 0) pages.drawn = writes[1].written > writes[0].written ? 1 : 0;
    // A page just put on screen is finished: the drawing goes on on the other.
    if (flipped && pages.drawn == pages.visible) pages.drawn = 1 - pages.visible;
    const int erased = writes[1].zeros > writes[0].zeros ? 1 : 0;
    const PageWrites& box = writes[static_cast<size_t>(erased)];
    // Without zeros in this refresh the last box stays.
    if (box.zeros > 0) {
        pages.have_erase = true;
        pages.erase_page = erased;
        pages.erase_left = box.left;
        pages.erase_top = box.top;
        pages.erase_right = box.right;
        pages.erase_bottom = box.bottom;
    }
}

const Canvas& XrayView::panel() {
    // Lets a caller ask for the panel before the first retrace.
    if (!have_snapshot_) refresh();
    if (drawn_for_ != refreshes_seen_) {
        // Drawn whole each time, over the buffer before last, so that the last stays to compare with.
        previous_panel_.resize(canvas_->rgb().size());
        std::swap(canvas_->rgb(), previous_panel_);
        // After the swap previous_panel_ holds the last panel drawn, and the canvas an older one
        // that this must cover completely.
        draw_panel(snapshot_, *facts_, *canvas_);
        drawn_for_ = refreshes_seen_;
        // Moves only if a pixel differs, which lets compose skip the copy for a panel redrawn the
        // same.
        if (canvas_->rgb() != previous_panel_) ++panel_revision_;
    }
    return *canvas_;
}

// The span looks into the canvas's present buffer, which later redraws swap out and reuse, so it
// should be fetched again after each refresh.
std::span<const uint8_t> XrayView::panel_rgb() { return panel().rgb(); }

// The picture stretched to 4:3 by repeating and leaving out whole pixels, as a monitor's scan would.
void XrayView::scale_picture(const pc::Frame& picture) {
    // A row of the whole composite, panel included. compose must have sized the buffer and checked
    // the picture's before this runs.
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    column_map_.resize(picture_width);
    for (int x = 0; x < picture_width; ++x)
        column_map_[static_cast<size_t>(x)] = 3 * (x * picture.width / picture_width);
    int last_source = -1;
    for (int y = 0; y < picture_height; ++y) {
        uint8_t* target = &composite_.rgb[static_cast<size_t>(y) * row_bytes];
        // A picture 200 rows high gives y 0 to 2 source row 0 and y 3 row 1.
        const int sy = y * picture.height / picture_height;
        if (sy == last_source) {  // a repeated row
            // Copies the composite's row above, the picture's half only, so the panel beside it is
            // untouched. The first row never comes here, as last_source starts at -1.
            std::memcpy(target, target - row_bytes, picture_width * 3);
            continue;
        }
        last_source = sy;
        const uint8_t* source = &picture.rgb[static_cast<size_t>(sy) * static_cast<size_t>(picture.width) * 3];
        for (int x = 0; x < picture_width; ++x, target += 3) {
            const uint8_t* p = source + column_map_[static_cast<size_t>(x)];
            target[0] = p[0];
            target[1] = p[1];
            target[2] = p[2];
        }
    }
}

const pc::Frame& XrayView::compose(const pc::Frame& picture) {
    // A picture from a retrace after the last snapshot (a host that took no snapshot then) gets one now.
    if (!have_snapshot_ || snapshot_.refreshes <= picture.number) refresh();
    // Comes before panel_revision_ is read below, since drawing the panel may move it.
    const Canvas& board = panel();
    pc::Frame& out = composite_;
    out.width = width;
    out.height = height;
    // The size is the same each time, so after the first call this leaves the pixels in place.
    out.rgb.resize(static_cast<size_t>(width * height) * 3);
    out.pixel_hash = 0;
    bool changed = false;
    const Composed key{picture.number, picture.revision, picture.pixel_hash};
    if (!(key == composed_)) {
        composed_ = key;
        out.number = picture.number;
        out.time_ps = picture.time_ps;
        out.start_address = picture.start_address;
        out.pel_panning = picture.pel_panning;
        // A new picture number with the same revision and hash updates the details above but not
        // the pixels.
        if (picture.revision != shown_revision_ || picture.pixel_hash != shown_hash_) {
            shown_revision_ = picture.revision;
            shown_hash_ = picture.pixel_hash;
            // A picture with no size, or with fewer bytes than its size needs, gives a black left
            // half instead of a read past its end.
            if (picture.width > 0 && picture.height > 0 &&
                picture.rgb.size() >= static_cast<size_t>(picture.width * picture.height) * 3) {
                scale_picture(picture);
            } else {
                for (int y = 0; y < height; ++y)
                    std::memset(&out.rgb[static_cast<size_t>(y * width) * 3], 0, picture_width * 3);
            }
            changed = true;
        }
    }
    if (composed_panel_ != panel_revision_) {
        composed_panel_ = panel_revision_;
        const size_t panel_row_bytes = static_cast<size_t>(board.width()) * 3;
        // Each panel row lands 640 pixels into the composite's row, right after the picture.
        for (int y = 0; y < std::min(height, board.height()); ++y) {
            std::memcpy(&out.rgb[(static_cast<size_t>(y) * width + picture_width) * 3],
                        &board.rgb()[static_cast<size_t>(y) * panel_row_bytes], panel_row_bytes);
        }
        changed = true;
    }
    // One step for the frame, even when both halves changed.
    if (changed) ++out.revision;
    return out;
}

}  // namespace host
