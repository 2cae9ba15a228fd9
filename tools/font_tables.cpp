// Converts bitmap fonts in BDF form into the character sets of the emulated
// video ROM: one byte per glyph row, leftmost pixel in bit 7, glyphs in
// code order. Sets in code page 437 are looked up through Unicode.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Code page 437 to Unicode, as the PC's character set stands.
constexpr std::array<uint16_t, 256> cp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters a font may hold under a neighbouring code point instead.
const std::map<uint16_t, uint16_t> stand_ins = {
    {0x00B5, 0x03BC},  // micro sign: Greek mu
    {0x2219, 0x00B7},  // bullet operator: middle dot
    {0x03B5, 0x2208},  // epsilon: element of
    {0x00A0, 0x0020},  // no-break space: space
};

struct Glyph {
    int width = 0, height = 0, x = 0, y = 0;  // BBX
    std::vector<uint32_t> rows;               // bits left-aligned at bit 31
};

struct Font {
    int ascent = 0, descent = 0;
    std::map<long, Glyph> glyphs;  // by encoding
    std::vector<std::string> notices;
};

std::optional<Font> read_bdf(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    Font font;
    std::string line;
    long encoding = -1;
    Glyph glyph;
    bool in_bitmap = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (in_bitmap) {
            if (key == "ENDCHAR") {
                if (encoding >= 0) font.glyphs[encoding] = glyph;
                in_bitmap = false;
                continue;
            }
            const uint32_t bits = static_cast<uint32_t>(std::stoul(key, nullptr, 16));
            const int hex_digits = static_cast<int>(key.size());
            glyph.rows.push_back(bits << (32 - 4 * hex_digits));
        } else if (key == "FONT_ASCENT") {
            words >> font.ascent;
        } else if (key == "FONT_DESCENT") {
            words >> font.descent;
        } else if (key == "COPYRIGHT" || key == "NOTICE") {
            std::string text = line.substr(line.find('"') + 1);
            if (!text.empty() && text.back() == '"') text.pop_back();
            font.notices.push_back(text);
        } else if (key == "STARTCHAR") {
            glyph = Glyph{};
            encoding = -1;
        } else if (key == "ENCODING") {
            words >> encoding;
        } else if (key == "BBX") {
            words >> glyph.width >> glyph.height >> glyph.x >> glyph.y;
        } else if (key == "BITMAP") {
            in_bitmap = true;
        }
    }
    if (font.glyphs.empty()) {
        error = path + " holds no glyphs";
        return std::nullopt;
    }
    return font;
}

// One glyph into a cell of 8 x height, the font's baseline at row ascent.
bool place(const Font& font, const Glyph& g, int height, uint8_t* cell) {
    const int top = font.ascent - (g.y + g.height);
    for (int r = 0; r < g.height; ++r) {
        const int row = top + r;
        const uint32_t bits = g.rows[static_cast<size_t>(r)] >> g.x;
        if ((bits & 0x00FFFFFFu) != 0) return false;  // wider than 8 pixels
        if (bits == 0) continue;
        if (row < 0 || row >= height) return false;
        cell[row] = static_cast<uint8_t>(bits >> 24);
    }
    return true;
}

struct FontSet {
    std::string name;
    int height = 0;
    bool through_cp437 = false;
    int count = 0;
    std::string bdf;
};

std::optional<FontSet> parse_font_set(const std::string& text) {
    // NAME:HEIGHT:MAPPING:COUNT:FILE
    std::vector<std::string> parts;
    std::stringstream s(text);
    std::string part;
    while (parts.size() < 4 && std::getline(s, part, ':')) parts.push_back(part);
    std::string rest;
    std::getline(s, rest);
    if (parts.size() != 4 || rest.empty()) return std::nullopt;
    FontSet set;
    set.name = parts[0];
    set.height = std::atoi(parts[1].c_str());
    if (parts[2] != "cp437" && parts[2] != "direct") return std::nullopt;
    set.through_cp437 = parts[2] == "cp437";
    set.count = std::atoi(parts[3].c_str());
    set.bdf = rest;
    if (set.height < 1 || set.height > 32 || set.count < 1 || set.count > 256) return std::nullopt;
    return set;
}

const Glyph* find(const Font& font, long code) {
    if (auto it = font.glyphs.find(code); it != font.glyphs.end()) return &it->second;
    if (auto alt = stand_ins.find(static_cast<uint16_t>(code)); alt != stand_ins.end()) {
        if (auto it = font.glyphs.find(alt->second); it != font.glyphs.end()) return &it->second;
    }
    return nullptr;
}

constexpr const char* usage =
    "Usage: font_tables OUTPUT.cpp [--notice FILE]... NAME:HEIGHT:MAPPING:COUNT:FONT.bdf...\n"
    "Writes a C++ source with one character set per argument: COUNT glyphs of 8 x HEIGHT\n"
    "pixels, one byte per row with the leftmost pixel in bit 7, taken from the BDF font.\n"
    "MAPPING is cp437 (character codes are code page 437, looked up through Unicode) or\n"
    "direct (codes are the font's own encodings). Each set is named pc::rom_fonts::NAME.\n"
    "The fonts' copyright notices and the text of each --notice FILE (their licences)\n"
    "become pc::rom_fonts::notice.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::ostringstream out;
    out << "// Made by tools/font_tables from bitmap fonts of Debian's packages; do not edit.\n";
    std::ostringstream body;
    std::vector<std::string> notices;
    std::vector<std::string> licence_lines;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--notice" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in) {
                std::fprintf(stderr, "font_tables: cannot read %s\n", argv[i]);
                return 1;
            }
            std::string text_line;
            licence_lines.emplace_back();
            while (std::getline(in, text_line)) licence_lines.push_back(text_line);
            continue;
        }
        const auto set = parse_font_set(argv[i]);
        if (!set) {
            std::fprintf(stderr, "font_tables: '%s' is not NAME:HEIGHT:MAPPING:COUNT:FILE\n", argv[i]);
            return 2;
        }
        std::string error;
        const auto font = read_bdf(set->bdf, error);
        if (!font) {
            std::fprintf(stderr, "font_tables: %s\n", error.c_str());
            return 1;
        }
        for (const std::string& n : font->notices) {
            if (std::find(notices.begin(), notices.end(), n) == notices.end()) notices.push_back(n);
        }
        std::vector<uint8_t> cells(static_cast<size_t>(set->count * set->height), 0);
        for (int code = 0; code < set->count; ++code) {
            const long wanted = set->through_cp437 ? cp437[static_cast<size_t>(code)] : code;
            if (wanted == 0) continue;  // code 0 is blank
            const Glyph* g = find(*font, wanted);
            if (g == nullptr) {
                std::fprintf(stderr, "font_tables: %s has no glyph for code %02Xh (U+%04lX); left blank\n",
                             set->bdf.c_str(), code, wanted);
                continue;
            }
            if (!place(*font, *g, set->height, &cells[static_cast<size_t>(code * set->height)])) {
                std::fprintf(stderr, "font_tables: the glyph for code %02Xh does not fit 8 x %d\n", code, set->height);
                return 1;
            }
        }
        body << "\nconst std::array<uint8_t, " << cells.size() << "> " << set->name << " = {";
        for (size_t b = 0; b < cells.size(); ++b) {
            if (b % 16 == 0) body << "\n   ";
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02X,", cells[b]);
            body << hex;
        }
        body << "\n};\n";
    }
    for (const std::string& n : notices) out << "// " << n << "\n";
    out << "\n#include \"pc/bios/rom_fonts.h\"\n\nnamespace pc::rom_fonts {\n" << body.str();
    out << "\nconst char notice[] =";
    notices.insert(notices.end(), licence_lines.begin(), licence_lines.end());
    for (const std::string& n : notices) {
        std::string escaped;
        for (char c : n) {
            if (c == '"' || c == '\\') escaped.push_back('\\');
            escaped.push_back(c);
        }
        out << "\n    \"" << escaped << "\\n\"";
    }
    out << ";\n\n}  // namespace pc::rom_fonts\n";

    std::ofstream file(argv[1]);
    file << out.str();
    if (!file) {
        std::fprintf(stderr, "font_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
