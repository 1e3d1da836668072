#pragma once
// The start-up benchmark's mark (bench/bench_window.cpp): with
// KB_FIRST_PRESENT_FILE set, the time of the first presented frame
// (CLOCK_MONOTONIC, nanoseconds) goes to that file. Header only, so that the
// bare program it is measured against shares it without the game's code.
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kb {

inline void markFirstPresent() {
    const char* file = std::getenv("KB_FIRST_PRESENT_FILE");
    if (!file || !*file) return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (FILE* f = std::fopen(file, "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
        std::fclose(f);
    }
}

}  // namespace kb
