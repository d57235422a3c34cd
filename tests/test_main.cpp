// Every test runs headless: SDL's dummy display and audio drivers, from the
// folder that holds the small fixture data.
#include <filesystem>
#include <system_error>

#include <SDL.h>
#include <gtest/gtest.h>

// SDL_putenv, as Windows has no setenv; SDL_main.h names this main SDL_main
// where SDL's own main starts the program.
int main(int argc, char **argv) {
    static char dummy_video[] = "SDL_VIDEODRIVER=dummy", dummy_audio[] = "SDL_AUDIODRIVER=dummy";
    SDL_putenv(dummy_video);
    SDL_putenv(dummy_audio);
    std::error_code error;
    std::filesystem::current_path(NUKECHASE_FIXTURES, error);
    if (error)
        return 2;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
