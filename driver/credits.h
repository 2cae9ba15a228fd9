#pragma once

// The makers' handles, used by the end text and by the show's credits.
namespace korvax::credits {

constexpr const char* group = "Veltrane";
constexpr const char* coder = "Ferrix";
constexpr const char* musician = "Tanglewave";
constexpr const char* font_artist = "Glyphid";
constexpr const char* end_screen_artist = "Marrow";

struct Contact {
    const char* handle;
    const char* address;
};

constexpr Contact contacts[] = {
    {"Ferrix", "ferrix@veltrane.example.org"},
    {"Tanglewave", "tanglewave@veltrane.example.org"},
    {"Marrow", "marrow@veltrane.example.org"},
};

}  // namespace korvax::credits
