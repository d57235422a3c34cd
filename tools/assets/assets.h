// The generator's parts: the demo's pictures and sounds (its data/), and
// the icon of the installed programs in its sizes, each written into the
// given folder. Each prints one line naming the file on failure.
#pragma once

#include <string>

bool make_pictures(const std::string &dir);
bool make_sounds(const std::string &dir);
// nukechase-SIZE.png, square RGBA pictures of 16 to 256 pixels.
bool make_icons(const std::string &dir);
