/*
 * Exports a table holding VideoRecorder::open under an unmangled, visible symbol.
 */
#include "host/host_modules.h"
#include "host/video_recorder.h"

extern "C" [[gnu::visibility("default")]] const host::modules::VideoModule korvax_video_module{
    &host::VideoRecorder::open};
