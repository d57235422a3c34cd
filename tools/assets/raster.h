// A small anti-aliased painter for the demo's pictures.
//
// Shapes are signed distance functions (negative inside, in pixels), so their
// edges come out smooth from one evaluation a pixel. Paint is composited over
// a transparent canvas; at the end every pixel nothing touched becomes the
// picture's key colour and every other pixel its colour over a matte, nudged
// off the key so no drawn pixel ever turns see-through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "prng.h"

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb rgb8(int r, int g, int b);
Rgb mix(Rgb a, Rgb b, double t);
Rgb scale(Rgb a, double k);
// Piecewise-linear colour ramp over t in [0, 1]; stops are (position, colour), sorted.
Rgb ramp(const std::vector<std::pair<double, Rgb>> &stops, double t);

double clamp01(double v);
double smoothstep(double e0, double e1, double x);

// Deterministic noise: value noise on a hashed integer lattice, and its
// fractal sum. Same seed, same numbers, on every run.
double noise2(double x, double y, uint32_t seed);
double fbm(double x, double y, uint32_t seed, int octaves = 5);

struct Vec {
    double x = 0, y = 0;
};

using Sdf = std::function<double(double x, double y)>;
using Paint = std::function<Rgb(double x, double y)>;

Sdf circle(double cx, double cy, double r);
Sdf ellipse(double cx, double cy, double rx, double ry);
Sdf box(double x0, double y0, double x1, double y1, double radius = 0);
Sdf polygon(std::vector<Vec> points);
// A circle whose radius wobbles with the angle: flames, clouds, splats.
Sdf blob(double cx, double cy, double r, double wobble, double frequency, uint32_t seed);
Sdf unite(Sdf a, Sdf b);
Sdf intersect(Sdf a, Sdf b);
Sdf subtract(Sdf a, Sdf b);
Sdf rotated(Sdf shape, double cx, double cy, double radians);
Paint solid(Rgb colour);

class Canvas {
public:
    Canvas(int w, int h);

    int w, h;

    // Paints `colour` over the canvas where `shape` is, with `opacity`; the
    // edge fades out over `soft` pixels (1 gives a plain anti-aliased edge).
    void fill(const Sdf &shape, const Paint &colour, double opacity = 1.0, double soft = 1.0);
    // The same, looking only at pixels inside the box [x0, x1) x [y0, y1):
    // for many small shapes on a big canvas.
    void fill_in(int x0, int y0, int x1, int y1, const Sdf &shape, const Paint &colour, double opacity = 1.0,
                 double soft = 1.0);
    // Paints through a coverage mask placed with its top-left at (ox, oy).
    void fill_mask(const std::vector<float> &mask, int mw, int mh, int ox, int oy, const Paint &colour,
                   double opacity = 1.0);
    // Makes the shape see-through again.
    void erase(const Sdf &shape, double soft = 1.0);

    double coverage(int x, int y) const { return cover[index(x, y)]; }

    // The finished picture, 8-bit RGB rows. Untouched pixels (coverage below
    // `threshold`) become `key`; the rest are their colour over `matte`, or
    // fully opaque when `hard` is set; no drawn pixel equals `key`.
    std::vector<uint8_t> flatten(Rgb key, Rgb matte, bool hard = false, double threshold = 1.0 / 512) const;
    // The finished picture with its coverage as alpha, 8-bit RGBA rows
    // (not premultiplied; fully transparent pixels are 0, 0, 0, 0): icons.
    std::vector<uint8_t> rgba() const;

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * w + x; }
    void composite(int x, int y, Rgb colour, double alpha);

    std::vector<Rgb> premultiplied;
    std::vector<double> cover;
};

// Writes 8-bit rows of `channels` bytes a pixel (3: RGB, 4: RGBA) as a PNG
// with nothing but the picture in it: no time, no text, so the same pixels
// always give the same bytes.
bool write_png(const std::string &path, int w, int h, const std::vector<uint8_t> &pixels, int channels = 3);

// Text from a TrueType font, as a coverage mask.
struct TextMask {
    int w = 0, h = 0;
    std::vector<float> mask;
};

// Renders `text` in the font at `path`, `pixel_height` tall (and
// `pixel_width` wide per em, 0 for the same), with a margin around it.
bool render_text(const std::string &font, const std::string &text, int pixel_width, int pixel_height,
                 int margin, TextMask &out);
// Grows a mask by `radius` pixels in every direction: an outline.
TextMask dilate(const TextMask &in, double radius);
// The tight box around a mask's inked pixels.
void ink_box(const TextMask &m, int &x0, int &y0, int &x1, int &y1);
