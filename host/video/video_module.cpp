/*
 * Fills the module's C-named table with its one entry, VideoRecorder::open.
 */
#include "host/video/video_module.h"

extern "C" [[gnu::visibility("default")]] const host::VideoModule korvax_video_module{&host::VideoRecorder::open};
