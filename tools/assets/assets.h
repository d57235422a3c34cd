// The generator's two halves: the pictures and the sounds, each written
// into the given folder. Both print one line naming the file on failure.
#pragma once

#include <string>

bool make_pictures(const std::string &dir);
bool make_sounds(const std::string &dir);
