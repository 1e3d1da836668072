// The ideal compositor as a program of its own, for the CPU and memory
// figures: a window, the game's kind of renderer, the layers of
// bench/compositor/Compositor.h read once from DIR, and a loop that lays them
// at 30 frames a second.
//   compositor_window WIDTH HEIGHT FRAMES DIR
// With KB_FIRST_PRESENT_FILE set, it writes the monotonic clock (ns) at the
// end of its first present to that file, as the game does.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "compositor/Compositor.h"
#include "platform/sdl/FirstPresentMark.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: compositor_window WIDTH HEIGHT FRAMES DIR\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "compositor_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("compositor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "compositor_window: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    {
        const kb::compositor::Compositor layers(renderer, argv[4]);
        if (layers.layers() == 0) {
            std::fprintf(stderr, "compositor_window: no layers in %s\n", argv[4]);
            status = 1;
        }
        const Uint64 frequency = SDL_GetPerformanceFrequency();
        const Uint64 period = frequency / 30;
        Uint64 next = SDL_GetPerformanceCounter();
        for (int i = 0; i < frames && status == 0; ++i) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            SDL_SetRenderDrawColor(renderer, 0x14, 0x1a, 0x2e, 255);
            SDL_RenderClear(renderer);
            layers.draw(i, w, h);
            SDL_RenderPresent(renderer);
            if (i == 0) kb::markFirstPresent();
            next += period;
            const Uint64 now = SDL_GetPerformanceCounter();
            if (now < next) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
