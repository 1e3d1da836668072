// The bare program the window figures are measured against: a window of the
// game's kind, a renderer of the game's kind, and a loop of clear and present
// at 30 frames a second, nothing else.
//   bare_window WIDTH HEIGHT FRAMES
// With KB_FIRST_PRESENT_FILE set, it writes the monotonic clock (ns) at the
// end of its first present to that file, as the game does.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/FirstPresentMark.h"

int main(int argc, char** argv) {
    const int w = argc > 1 ? std::atoi(argv[1]) : 1280;
    const int h = argc > 2 ? std::atoi(argv[2]) : 720;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 300;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 period = frequency / 30;
    Uint64 next = SDL_GetPerformanceCounter();
    for (int i = 0; i < frames; ++i) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        SDL_SetRenderDrawColor(renderer, 0x14, 0x1a, 0x2e, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        if (i == 0) kb::markFirstPresent();
        next += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < next) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
