// What the demo asks of its mixer over a whole run of the fixture data
// (tests/fixtures/data: music five seconds long, an impact of one second),
// in order, at the timeline's milliseconds: the music at start-up and again
// on the first frame, each at volume 25; the impact on channel 2; the
// finale sound at full volume on the first channel free by then, the
// lowest. The controlled world's record of the calls and the capture's
// mixer commands are both held against it.
#pragma once

#include <cstdint>

struct FixtureMix {
    bool play;          // starts a sound; else sets a channel's volume
    int asked;          // the channel a play asks for (-1: the first free one)
    int channel;        // the channel it plays on, or whose volume it sets
    int chunk;          // what a play starts: 0 the music, 1 the impact, 2 the finale sound
    int volume;         // the volume set
    std::uint32_t ms;   // when, on the timeline
};

inline constexpr FixtureMix FIXTURE_MIXER[] = {
    {true, -1, 0, 0, 0, 0},      {false, 0, 0, -1, 25, 0},         {true, -1, 1, 0, 0, 0},
    {false, 1, 1, -1, 25, 0},    {true, 2, 2, 1, 0, 32505},        {true, -1, 0, 2, 0, 37356},
    {false, 0, 0, -1, 128, 37356},
};
