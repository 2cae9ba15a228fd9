#pragma once

#include <cstdint>

// What the page's script gives the program (page_imports.js). The page sleeps
// in korvax_page_sleep: the one import that unwinds the program's stack and
// hands the page its turn until the sleep ends.
extern "C" {
void korvax_page_sleep(double ms);
// The next key word typed into the canvas, or -1.
int korvax_page_next_key();
void korvax_page_frame(const uint8_t* rgb, int width, int height);
// A frame's line of the frame log, as korvax --frame-log writes it.
void korvax_page_frame_line(const char* text, int length);
void korvax_page_shot(int index, const uint8_t* rgb, int width, int height);
void korvax_page_audio(const int16_t* stereo_frames, int frame_count);
void korvax_page_console(const char* text, int length);
void korvax_page_diagnostic(const char* text, int length);
// What went wrong with a run (bad settings, a fault), as korvax says it on standard error.
void korvax_page_report(const char* text, int length);
}
