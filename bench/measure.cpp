// bench-measure: runs a program and writes what it cost, for bench/run.
//
//   bench-measure REPORT PROGRAM [ARGS...]
//
// REPORT gets one line: the exit status, the CPU seconds (user and system)
// and the peak resident set in KiB of PROGRAM alone. A peak taken across an
// exec keeps the larger process's high-water mark, so PROGRAM is started from
// this small one rather than from the script that measures it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: bench-measure REPORT PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("bench-measure: fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("bench-measure: exec");
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        std::perror("bench-measure: wait");
        return 1;
    }
    const double cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr || std::fprintf(report, "%d %.6f %ld\n", exit_status, cpu_s, usage.ru_maxrss) < 0 ||
        std::fclose(report) != 0) {
        std::perror("bench-measure: report");
        return 1;
    }
    return 0;
}
