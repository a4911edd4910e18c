// The projector: a program that plays the movie packed at its own end (the movie, then the
// trailer magic and the movie's length) in a window of its own. The movie library copies
// this program when it packs a movie into a projector.
//
//   FlashPlayer.exe [movie.swf]            plays the packed movie, or the one named
//   FlashPlayer.exe --snapshot out.png     draws the first frame into a picture and ends
#include <SDL.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Player.h"

namespace {

// Follows Linux's link to the running program's own file, so the packed movie is found however the
// program was started. Gives an empty string when the link cannot be read.
std::string OwnPath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink reports a length and puts no terminating zero after the path, so the string is
    // built from the count.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

int WriteSnapshot(const rwplayer::CPlayer& player, const char* path)
{
    // A stage without width or height still gets a picture at least one pixel each way.
    const int width = std::max(1, player.StageWidth());
    const int height = std::max(1, player.StageHeight());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    player.Render(cr, width, height);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written)
        std::fprintf(stderr, "The picture %s could not be written.\n", path);
    return written ? 0 : 1;
}

// Passes the pointer on to the player; false when the window is closed.
bool HandleEvent(rwplayer::CPlayer& player, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_MOUSEMOTION:
        player.MouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            // The press carries its own position. The player is moved there first, so the press
            // lands where the button went down even if no motion event came before it.
            player.MouseMove(event.button.x, event.button.y);
            player.MouseDown();
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            player.MouseUp();
        break;
    default:
        break;
    }
    return true;
}

// Plays the movie in a window until it is closed.
int RunWindow(rwplayer::CPlayer& player)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "No display to play the movie on: %s\n", SDL_GetError());
        return 1;
    }
    int width = std::max(1, player.StageWidth());
    int height = std::max(1, player.StageHeight());
    SDL_Window* window = SDL_CreateWindow("Movie", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE);
    // A failed window leaves the renderer null too, so the one check below covers both failures.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (renderer == nullptr) {
        std::fprintf(stderr, "The window could not be opened: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    Uint64 last = SDL_GetPerformanceCounter();
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    bool running = true;
    while (running) {
        SDL_Event event;
        // HandleEvent stands left of &&, so events queued behind the closing one are still
        // handled, and running cannot turn true again once it is false.
        while (SDL_PollEvent(&event))
            running = HandleEvent(player, event) && running;
        const Uint64 now = SDL_GetPerformanceCounter();
        // Elapsed ticks become seconds: 500000 ticks at 1000000 a second give 0.5. Passes of the
        // loop may therefore differ in length.
        player.AdvanceTime(static_cast<double>(now - last) / ticksPerSecond);
        last = now;

        SDL_GetRendererOutputSize(renderer, &width, &height);
        // The texture is made anew when the output size changes. If creation failed it is still
        // null and is tried again on the next pass.
        if (texture == nullptr || width != textureWidth || height != textureHeight) {
            if (texture)
                SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
            textureWidth = width;
            textureHeight = height;
        }
        void* pixels = nullptr;
        int pitch = 0;
        // Cairo draws straight into the texture's memory: both formats are 32-bit ARGB, and the
        // pitch serves as the stride. The pointer holds only until the unlock, so the cairo
        // surface is destroyed before it.
        if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                           CAIRO_FORMAT_ARGB32, width, height, pitch);
            cairo_t* cr = cairo_create(surface);
            player.Render(cr, width, height);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            SDL_UnlockTexture(texture);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        }
        SDL_RenderPresent(renderer);
        // Waits half a frame interval: 0.04 gives 20 ms. The floor of 1 ms keeps a very short
        // interval from spinning the loop.
        SDL_Delay(static_cast<Uint32>(std::max(1.0, player.FrameInterval() * 1000.0 / 2)));
    }
    if (texture)
        SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

// The program's own file is the default movie; a name on the command line replaces it, and the
// last one given wins.
int main(int argc, char** argv)
{
    const char* snapshot = nullptr;
    std::string movie = OwnPath();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc)
            snapshot = argv[++i];
        else
            movie = argv[i];
    }
    rwplayer::CPlayer player;
    player.PutMovie(movie);
    if (!player.HasMovie()) {
        std::fprintf(stderr, "No movie is packed in %s.\n", movie.c_str());
        return 1;
    }
    // A snapshot does not start SDL, so it needs no display.
    return snapshot != nullptr ? WriteSnapshot(player, snapshot) : RunWindow(player);
}
