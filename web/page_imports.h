#pragma once

#include <cstdint>

// What the page's script gives the program (page_imports.js). The page sleeps
// in korvax_page_sleep: the one import that unwinds the program's stack and
// hands the page its turn until the sleep ends, or until the page wakes it
// (a key, a control).
extern "C" {
void korvax_page_sleep(double ms);
// The next key word typed in the page, or -1.
int korvax_page_next_key();
// Rows [first_row, first_row + rows) of the picture changed since the last one
// drawn (all of them when its size changed). `wide`: the x-ray's composite,
// shown at its own shape rather than at 4:3.
void korvax_page_frame(const uint8_t* rgb, int width, int height, int first_row, int rows, int wide);
// A frame's line of the frame log, as korvax --frame-log writes it.
void korvax_page_frame_line(const char* text, int length);
void korvax_page_shot(int index, const uint8_t* rgb, int width, int height);
// Mixed frames, and how many samples the mix has clipped since the run began.
void korvax_page_audio(const int16_t* stereo_frames, int frame_count, double clipped_samples);
void korvax_page_console(const char* text, int length);
void korvax_page_diagnostic(const char* text, int length);
// What went wrong with a run (bad settings, a fault), as korvax says it on standard error.
void korvax_page_report(const char* text, int length);
// The run has ended with this status; what went wrong with it has been reported.
void korvax_page_ended(int status);
// A setting of the address that this run leaves out, said in a line.
void korvax_page_note(const char* text, int length);
// What the program has read at its console so far gets this on its end: a run started again types it all.
void korvax_page_answered(const char* text, int length);

// The page's controls, asked whenever the program gives the page its turn.
// The level of the mix, 0 to 100 (0 while muted).
int korvax_page_volume();
// Whether the x-ray panel is to be shown beside the picture.
int korvax_page_xray();
// Whether the PC is to be held still.
int korvax_page_paused();
// Whether a screenshot was asked for since the last look; the picture goes to korvax_page_picture.
int korvax_page_take_screenshot();
void korvax_page_picture(const uint8_t* rgb, int width, int height);

// The timeline, in real time. Where the run is while it is shown, in emulated seconds, and how fast it plays.
void korvax_page_position(double now_seconds, double speed);
// The speed asked for: emulated seconds a second, a power of two from 1/8 to 8.
double korvax_page_speed();
// The moment of a seek asked for since the last look, in seconds to the millisecond; negative when none was.
double korvax_page_take_seek();
// A seek is made by a run of its own, begun anew: it replays the timeline's inputs (a run record, `record`)
// from power-on, unseen, to `at_seconds`. The run that asked is done.
void korvax_page_seek(const char* record, int length, double at_seconds);
// The run is shown from its moment on (a seek's, a link's): its picture there has just been drawn, and the mix
// of this run begins at that moment's frame, numbered from power-on.
void korvax_page_landed(double at_seconds, double first_mix_frame);
// A key typed ended the replay of the timeline's later inputs: the run goes on live.
void korvax_page_went_live();
// While paused: the step asked for since the last look, 0 for none, 1 for a refresh, 2 for the next picture.
int korvax_page_take_step();
// Whether a link to this moment was asked for since the last look; the link goes to korvax_page_link: the
// moment, the battery clock's reading at power-on, and the run's inputs up to the moment (a run record) or
// nothing where the address's setup gives them all.
int korvax_page_take_link();
void korvax_page_link(double at_seconds, const char* rtc, const char* record, int length);
// The stretch of the sound away from normal speed needs this many frames more held before the worklet plays.
void korvax_page_hold_more(int frames);
// For the page's tests: whether it keeps the mix as it is made (before the volume and the stretch), and the mix,
// numbered by the mix frames of emulated time since power-on.
int korvax_page_keeps_mix();
void korvax_page_mix(const int16_t* stereo_frames, int frame_count, double first_frame);
}
