#pragma once

#include <cstdio>

#include "pc/host_face.h"
#include "web/page_options.h"

namespace web {

// Runs the program in the page and returns the exit status. In real time frames are drawn on the
// canvas at their retraces, the keys typed into it reach the BIOS, and the
// sound goes to the page's audio. Headless, the run goes on the virtual
// clock as fast as the page lets it, telling the page every frame's line of
// the frame log, the frames of `shots_ps` and the whole mix. Console text
// goes to the page; what went wrong, as korvax says it, to `err`.
int run_page(const PageOptions& options, const pc::Program& program, std::FILE* err);

}  // namespace web
