/*
 * Keeps the table of video formats and reads what a user writes about them: a file's extension
 * picks a row, and a text such as "1280x720" becomes a size. The formats handed out are entries of
 * the constant table itself, so they stay valid and are not the caller's to free.
 */
#include "host/base/video_format.h"

#include <array>
#include <cctype>
#include <charconv>

namespace host {

namespace {
// CRF 18 is nearly transparent in H.264; VP9's scale runs higher, and 31 is its usual choice for 1080p.
constexpr std::array<VideoFormat, 3> formats{{
    {".mp4", "mp4", "libx264", "H.264", "aac", "AAC", 18, 0, 51},
    {".webm", "webm", "libvpx-vp9", "VP9", "libopus", "Opus", 31, 0, 63},
    {".mkv", "matroska", "ffv1", "FFV1", "flac", "FLAC", -1, 0, 0},
}};

std::string lower(std::string text) {
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<int> parse_size_part(std::string_view text, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // An odd number is refused, not rounded: "1279" gives nothing.
    if (value < least || value > most || value % 2 != 0) return std::nullopt;
    return value;
}
}  // namespace

const VideoFormat* video_format_for(const std::filesystem::path& file) {
    // Only the last extension counts: "clip.mp4.MKV" gives ".mkv". A name without one gives an
    // empty string, which matches no row.
    const std::string extension = lower(file.extension().string());
    for (const VideoFormat& format : formats) {
        if (extension == format.extension) return &format;
    }
    return nullptr;
}

// Taken by position, so the .mp4 row has to stay first in the table.
const VideoFormat& window_video_format() { return formats[0]; }

std::string video_format_list() {
    std::string text;
    for (size_t i = 0; i < formats.size(); ++i) {
        const VideoFormat& f = formats[i];
        if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
        text += std::string(f.extension) + " (" + f.video_codec + " and " + f.audio_codec +
                (f.lossless() ? ", lossless)" : ")");
    }
    return text;
}

std::optional<VideoSize> parse_video_size(const std::string& text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    // The split is at the first x. In "640x480x2" the height part is "480x2", which is refused for
    // its trailing characters.
    const auto width = parse_size_part(std::string_view(text).substr(0, x), 16, 7680);
    const auto height = parse_size_part(std::string_view(text).substr(x + 1), 16, 4320);
    if (!width || !height) return std::nullopt;
    return VideoSize{*width, *height};
}

std::string show_video_size(const VideoSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace host
