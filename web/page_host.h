#pragma once

#include <cstdio>
#include <functional>

#include "pc/host_face.h"
#include "web/page_options.h"

namespace web {

// Runs the program in the page; `ended` is told the exit status. In real
// time frames are drawn on the canvas at their retraces, the keys typed in
// the page reach the BIOS, the sound goes to the page's audio (stretched away
// from normal speed), and the page's controls (volume, x-ray, screenshot,
// pause, speed, steps, seeks, a link) are taken in the program's waits; a
// run with a start (the page's host options' start_at_seconds) runs there
// unseen, replaying the options' record, and is shown from there. A seek is
// handed to the page with the timeline's inputs, for a run of its own, and
// ends this one. After the end the screen stays as the program left it, and
// the controls are served until the page starts another run. Headless, the
// run goes on the virtual clock as fast as the page lets it, telling the
// page every frame's line of the frame log, the frames of `shots_ps` and the
// whole mix, and returns. Console text goes to the page; what went wrong, as
// korvax says it, to `err`, before `ended` is told.
void run_page(const PageOptions& options, const pc::Program& program, std::FILE* err,
              const std::function<void(int status)>& ended);

}  // namespace web
