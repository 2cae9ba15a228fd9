#pragma once

#include <cstdio>
#include <functional>

#include "pc/host_face.h"
#include "web/page_options.h"

namespace web {

// Runs the program in the page; `ended` is told the exit status. In real time frames are drawn on the
// canvas at their retraces, the keys typed in the page reach the BIOS, the
// sound goes to the page's audio, and the page's controls (volume, x-ray,
// screenshot, pause) are taken in the program's waits; after the end the
// screen stays as the program left it, and the controls are served until
// the page starts another run (this never returns then). Headless, the run
// goes on the virtual clock as fast as the page lets it, telling the page
// every frame's line of the frame log, the frames of `shots_ps` and the
// whole mix, and returns. Console text goes to the page; what went wrong,
// as korvax says it, to `err`, before `ended` is told.
void run_page(const PageOptions& options, const pc::Program& program, std::FILE* err,
              const std::function<void(int status)>& ended);

}  // namespace web
