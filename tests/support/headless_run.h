/*
 * Runs the whole program in-process with its input and both outputs held in memory. Arguments are
 * parsed first, then the replay is prepared, and only when that gives status 0 does the program
 * itself run; each stage leaves its status and text in the returned HeadlessRun.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "driver/test_picture.h"
#include "host/base/options.h"
#include "host/base/run_inputs.h"
#include "host/headless/headless.h"

namespace test {

struct HeadlessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The whole program run headless in this process, as korvax runs it: the
// dialog's answers on standard input, the options as on the command line.
inline HeadlessRun run_headless(const std::string& input, const std::vector<std::string>& arguments) {
    // The status stays at -1 when the options fail to parse, so a test can tell that nothing was
    // started.
    HeadlessRun run;
    const host::ParseResult parsed = host::parse_options(arguments);
    if (!parsed.error.empty()) {
        run.err = parsed.error;
        return run;
    }
    std::string in_text = input;
    std::FILE* in = fmemopen(in_text.data(), in_text.size(), "r");
    char* out_data = nullptr;
    size_t out_size = 0;
    char* err_data = nullptr;
    size_t err_size = 0;
    std::FILE* out = open_memstream(&out_data, &out_size);
    std::FILE* err = open_memstream(&err_data, &err_size);
    host::HostOptions options = parsed.options;
    run.status = host::prepare_replay(options, err);
    const pc::Program program = options.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
    if (run.status == 0) run.status = host::run_headless(options, program, in, out, err);
    // open_memstream settles its pointer and size only on a flush or close, so both streams are
    // closed before the text is copied; the buffers are then ours to free.
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    run.out.assign(out_data, out_size);
    run.err.assign(err_data, err_size);
    std::free(out_data);
    std::free(err_data);
    return run;
}

}  // namespace test
