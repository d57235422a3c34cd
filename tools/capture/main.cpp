// nukechase_capture: the demo recorded to a video file, frame-exact, with its
// sound. See capture.h.
#include "capture.h"

int main(int argc, char *argv[]) { return capture::Main(argc, argv); }
