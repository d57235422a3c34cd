// Every test runs headless: SDL's dummy display and audio drivers, from the
// folder that holds the small fixture data.
#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(NUKECHASE_FIXTURES) != 0)
        return 2;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
