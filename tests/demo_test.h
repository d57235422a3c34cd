// What the tests of the demo's parts stand on: the demo object on the
// controlled world (world/world.h), its pictures readied, drawing on the
// world's display; and the check of a rectangle, side by side.
#pragma once

#include <gtest/gtest.h>

#include "world.h"

class DemoTest : public testing::Test {
protected:
    World world;
    DemoFixture fixture;
    kommando &demo = *fixture.demo;
};

// `got` is `want`, each of its four numbers; `which` names the rectangle in
// a failure.
inline void ExpectRect(const SDL_Rect &got, const SDL_Rect &want, const char *which = "") {
    EXPECT_EQ(got.x, want.x) << which;
    EXPECT_EQ(got.y, want.y) << which;
    EXPECT_EQ(got.w, want.w) << which;
    EXPECT_EQ(got.h, want.h) << which;
}
