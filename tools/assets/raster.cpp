/*
 * Rasterises images built in code. Shapes are signed-distance functions (negative inside) combined
 * with min and max. They are painted onto a Canvas that keeps premultiplied colour and coverage
 * for each pixel, then exported as colour-keyed RGB or straight RGBA and written to PNG through
 * libpng. Value noise and fbm feed both paint and the wobbly edges of blobs. Text takes a separate
 * path: FreeType renders glyphs into a float coverage mask, which dilate can grow, ink_box can
 * measure and Canvas::fill_mask can stamp. Every fill composites over what is already there, so
 * the order of calls sets the stacking.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

// Converts 8-bit channel values to the [0, 1] range the rest of the code works in.
Rgb rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

// Piecewise-linear gradient, so stops must be non-empty and sorted by position. Below the first
// stop or past the last, the end colour is held. With stops at 0 and 0.5, t = 0.25 gives an even
// mix. Two stops at the same position give a span of 0, and the later colour is taken.
Rgb ramp(const std::vector<std::pair<double, Rgb>> &stops, double t) {
    if (t <= stops.front().first)
        return stops.front().second;
    for (size_t i = 1; i < stops.size(); i++)
        if (t <= stops[i].first) {
            double span = stops[i].first - stops[i - 1].first;
            return mix(stops[i - 1].second, stops[i].second, span > 0 ? (t - stops[i - 1].first) / span : 1);
        }
    return stops.back().second;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

double smoothstep(double e0, double e1, double x) {
    // Hermite curve 3t² − 2t³: x a quarter of the way between the edges gives t = 0.25 and a
    // result of 0.15625, and halfway gives 0.5.
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- noise

static uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
    // Mixes the seed and both coordinates into 32 bits. Unsigned multiplication wraps modulo 2^32,
    // so negative coordinates hash like any others after the cast.
    uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Maps the hash onto [0, 1], with both ends included.
static double lattice(int32_t x, int32_t y, uint32_t seed) { return hash3(x, y, seed) / 4294967295.0; }

// Value noise: the four lattice values around the cell are blended with smoothstep-faded weights,
// so the result stays in [0, 1] and is continuous across cell edges. floor, unlike truncation,
// puts negative inputs in the right cell: -0.3 lands in cell -1 with tx 0.7.
double noise2(double x, double y, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Each octave roughly doubles the frequency and halves the weight, and gets its own seed and an
// offset origin. Dividing by the summed weights keeps the result in [0, 1]: three octaves weigh
// 0.5, 0.25 and 0.125, a total of 0.875.
double fbm(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; i++) {
        sum += amplitude * noise2(x, y, seed + 7919u * i);
        total += amplitude;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 5.3;
        amplitude *= 0.5;
    }
    return sum / total;
}

// ---------------------------------------------------------------- shapes

Sdf circle(double cx, double cy, double r) {
    // Exact Euclidean distance to the circle's edge.
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}

// Approximate distance. k0 is the normalised radius (1 on the edge) and k1 a gradient scale, so
// k0(k0−1)/k1 is zero on the edge, negative inside and close to the true distance near the edge.
// At the centre k1 is 0, so the smaller semi-axis is returned as the depth instead of dividing by
// zero.
Sdf ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) {
        double px = (x - cx) / rx, py = (y - cy) / ry;
        double k0 = std::hypot(px, py);
        double k1 = std::hypot(px / rx, py / ry);
        if (k1 == 0)
            return -std::min(rx, ry);
        return k0 * (k0 - 1) / k1;
    };
}

// Rounded rectangle: the half-extents shrink by radius and the radius is added back as a rounded
// offset, so the outer bounds stay at x0..x1 and y0..y1. For box(0,0,10,4,1), hx is 4 and hy is 1.
// At the centre (5,2), q = (−4,−1), giving −1 − 1 = −2, the distance to the long edges.
Sdf box(double x0, double y0, double x1, double y1, double radius) {
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](double x, double y) {
        double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

// Exact distance to the nearest edge segment, kept squared until the end. The sign comes from a
// crossing test in which every edge the point's horizontal ray crosses flips inside. Vertices form
// a closed loop with j trailing i, and the list must not be empty.
Sdf polygon(std::vector<Vec> v) {
    return [v](double x, double y) {
        double d = (x - v[0].x) * (x - v[0].x) + (y - v[0].y) * (y - v[0].y);
        bool inside = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, i++) {
            double ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
            double wx = x - v[i].x, wy = y - v[i].y;
            // Projects the point onto the edge, with clamping so the nearest point stays on the
            // segment between the two vertices.
            double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
            double bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            bool c1 = y >= v[i].y, c2 = y < v[j].y, c3 = ex * wy > ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
                inside = !inside;
        }
        return (inside ? -1 : 1) * std::sqrt(d);
    };
}

// A circle whose radius varies with angle by up to ±wobble·r, because fbm's [0, 1] output is
// recentred to [−1, 1]. With r 10, wobble 0.2 and n 0.75, the radius is 11. Since the radius
// varies, the returned value only approximates distance where the edge bends.
Sdf blob(double cx, double cy, double r, double wobble, double frequency, uint32_t seed) {
    return [=](double x, double y) {
        double dx = x - cx, dy = y - cy;
        double angle = std::atan2(dy, dx);
        // Sample the noise around a circle so the edge closes on itself.
        double n = fbm(std::cos(angle) * frequency + 50, std::sin(angle) * frequency + 50, seed, 4);
        double radius = r * (1 + wobble * (n - 0.5) * 2);
        return std::hypot(dx, dy) - radius;
    };
}

Sdf unite(Sdf a, Sdf b) {
    return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}

Sdf intersect(Sdf a, Sdf b) {
    return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

// Negating b turns its inside positive, so max keeps only points inside a and outside b.
Sdf subtract(Sdf a, Sdf b) {
    return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}

// The shape appears turned by radians about (cx, cy) because each sample point is turned by
// −radians before the inner shape is evaluated.
Sdf rotated(Sdf shape, double cx, double cy, double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return [=](double x, double y) {
        double dx = x - cx, dy = y - cy;
        return shape(cx + dx * c + dy * s, cy - dx * s + dy * c);
    };
}

Paint solid(Rgb colour) {
    return [=](double, double) { return colour; };
}

// ---------------------------------------------------------------- canvas

Canvas::Canvas(int w_, int h_) : w(w_), h(h_), premultiplied(static_cast<size_t>(w_) * h_), cover(premultiplied.size()) {}

// Source-over in premultiplied form: colour is straight and weighted by alpha, and the old value
// is kept by 1 − alpha. Coverage builds up the same way, so 0.5 over 0.5 gives 0.75.
void Canvas::composite(int x, int y, Rgb colour, double alpha) {
    size_t i = index(x, y);
    Rgb &c = premultiplied[i];
    c.r = colour.r * alpha + c.r * (1 - alpha);
    c.g = colour.g * alpha + c.g * (1 - alpha);
    c.b = colour.b * alpha + c.b * (1 - alpha);
    cover[i] = alpha + cover[i] * (1 - alpha);
}

void Canvas::fill(const Sdf &shape, const Paint &colour, double opacity, double soft) {
    fill_in(0, 0, w, h, shape, colour, opacity, soft);
}

void Canvas::fill_in(int x0, int y0, int x1, int y1, const Sdf &shape, const Paint &colour, double opacity,
                     double soft) {
    // Clips the requested rectangle to the canvas, so callers may pass bounds that overhang it.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            double px = x + 0.5, py = y + 0.5;
            // Antialiased edge: coverage falls from 1 to 0 as the distance at the pixel centre
            // runs from −soft/2 to +soft/2. With soft 1, a pixel centred on the edge gets 0.5.
            // soft must be nonzero.
            double a = clamp01(0.5 - shape(px, py) / soft) * opacity;
            if (a > 0)
                composite(x, y, colour(px, py), a);
        }
}

// Stamps a row-major coverage mask mw cells wide with its top-left corner at (ox, oy). Cells that
// land outside the canvas are skipped, and paint is sampled at the canvas pixel centre.
void Canvas::fill_mask(const std::vector<float> &mask, int mw, int mh, int ox, int oy, const Paint &colour,
                       double opacity) {
    for (int my = 0; my < mh; my++)
        for (int mx = 0; mx < mw; mx++) {
            int x = ox + mx, y = oy + my;
            double a = mask[static_cast<size_t>(my) * mw + mx] * opacity;
            if (x >= 0 && y >= 0 && x < w && y < h && a > 0)
                composite(x, y, colour(x + 0.5, y + 0.5), a);
        }
}

void Canvas::erase(const Sdf &shape, double soft) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Same edge ramp as fill_in. Scaling colour and coverage together keeps the pixel
            // premultiplied, so the erased area turns transparent instead of dark.
            double keep = 1 - clamp01(0.5 - shape(x + 0.5, y + 0.5) / soft);
            size_t i = index(x, y);
            premultiplied[i] = scale(premultiplied[i], keep);
            cover[i] *= keep;
        }
}

static int to8(double v) { return static_cast<int>(std::lround(clamp01(v) * 255)); }

// Undrawn pixels get the key colour. Hard mode cuts at half coverage and un-premultiplies to full
// colour. Soft mode keeps pixels from threshold up and lays them over matte. With coverage 0.3,
// premultiplied red 0.3 and a black matte, hard mode gives the key, while soft mode with threshold
// 0.2 gives red 77.
std::vector<uint8_t> Canvas::flatten(Rgb key, Rgb matte, bool hard, double threshold) const {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    int kr = to8(key.r), kg = to8(key.g), kb = to8(key.b);
    for (size_t i = 0; i < cover.size(); i++) {
        int r = kr, g = kg, b = kb;
        double a = cover[i];
        if (hard ? a >= 0.5 : a >= threshold) {
            Rgb c = premultiplied[i];
            if (hard)
                c = scale(c, 1 / a);
            else
                c = {c.r + matte.r * (1 - a), c.g + matte.g * (1 - a), c.b + matte.b * (1 - a)};
            r = to8(c.r);
            g = to8(c.g);
            b = to8(c.b);
            if (r == kr && g == kg && b == kb) {
                // One step off the key: the pixel stays drawn.
                if (g > 0)
                    g--;
                else
                    g++;
            }
        }
        out[3 * i] = static_cast<uint8_t>(r);
        out[3 * i + 1] = static_cast<uint8_t>(g);
        out[3 * i + 2] = static_cast<uint8_t>(b);
    }
    // A lone key pixel walled in by drawn ones would show as a see-through
    // pinhole: fill it with its neighbours' average instead.
    auto keyed = [&](int x, int y) {
        const uint8_t *p = &out[3 * index(x, y)];
        return p[0] == kr && p[1] == kg && p[2] == kb;
    };
    // The border ring is skipped because those pixels lack all eight neighbours.
    for (int y = 1; y + 1 < h; y++)
        for (int x = 1; x + 1 < w; x++) {
            if (!keyed(x, y))
                continue;
            bool walled = true;
            int sum[3] = {0, 0, 0};
            // Scanning stops at the first keyed neighbour, and the partial sum is then thrown
            // away.
            for (int dy = -1; dy <= 1 && walled; dy++)
                for (int dx = -1; dx <= 1 && walled; dx++) {
                    if (!dx && !dy)
                        continue;
                    walled = !keyed(x + dx, y + dy);
                    for (int k = 0; k < 3; k++)
                        sum[k] += out[3 * index(x + dx, y + dy) + k];
                }
            if (!walled)
                continue;
            // The fill is written in place, so pixels later in the scan see this pixel as drawn.
            uint8_t *p = &out[3 * index(x, y)];
            for (int k = 0; k < 3; k++)
                p[k] = static_cast<uint8_t>((sum[k] + 4) / 8);
            // The average can itself equal the key, so green is nudged one step the same way as in
            // the first pass.
            if (keyed(x, y))
                p[1] = static_cast<uint8_t>(p[1] > 0 ? p[1] - 1 : 1);
        }
    return out;
}

// Straight-alpha output: colour is divided back by coverage. Pixels whose coverage rounds to 0
// stay all zero, which also skips division by a tiny cover.
std::vector<uint8_t> Canvas::rgba() const {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < cover.size(); i++) {
        int alpha = to8(cover[i]);
        if (alpha == 0)
            continue;
        Rgb c = scale(premultiplied[i], 1 / cover[i]);
        out[4 * i] = static_cast<uint8_t>(to8(c.r));
        out[4 * i + 1] = static_cast<uint8_t>(to8(c.g));
        out[4 * i + 2] = static_cast<uint8_t>(to8(c.b));
        out[4 * i + 3] = static_cast<uint8_t>(alpha);
    }
    return out;
}

// ---------------------------------------------------------------- PNG

bool write_png(const std::string &path, int w, int h, const std::vector<uint8_t> &pixels, int channels) {
    // pixels must hold h unpadded rows of w·channels bytes. Channels 4 writes RGBA, and any other
    // value writes RGB.
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by longjmp back to this setjmp, which then returns nonzero and
    // releases both structs and the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++)
        png_write_row(png, pixels.data() + static_cast<size_t>(y) * w * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result of fclose counts, so a failed final flush makes the call report false.
    return std::fclose(file) == 0;
}

// ---------------------------------------------------------------- text

bool render_text(const std::string &font, const std::string &text, int pixel_width, int pixel_height,
                 int margin, TextMask &out) {
    FT_Library library;
    if (FT_Init_FreeType(&library))
        return false;
    FT_Face face;
    if (FT_New_Face(library, font.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixel_width), static_cast<FT_UInt>(pixel_height));

    struct Glyph {
        int x, y, w, h;
        std::vector<float> cov;
    };
    std::vector<Glyph> glyphs;
    // 26.6 fixed point means 64 units per pixel, so >> 6 gives whole pixels.
    long pen = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    // Glyph tops are placed relative to the ascender, so row 0 of the mask is the font's ascent
    // line.
    int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    // Characters are looked up one byte at a time.
    for (unsigned char ch : text) {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            pen += kern.x;
        }
        // A glyph that fails to load or render is dropped, and the pen does not advance for it.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        FT_GlyphSlot slot = face->glyph;
        // bitmap_top is the height above the baseline, so ascender − bitmap_top gives the glyph's
        // first row counted from the top.
        Glyph g{static_cast<int>((pen >> 6) + slot->bitmap_left), ascender - slot->bitmap_top,
                static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows), {}};
        g.cov.resize(static_cast<size_t>(g.w) * g.h);
        for (int r = 0; r < g.h; r++)
            for (int c = 0; c < g.w; c++)
                g.cov[static_cast<size_t>(r) * g.w + c] = slot->bitmap.buffer[r * slot->bitmap.pitch + c] / 255.0f;
        glyphs.push_back(std::move(g));
        pen += slot->advance.x;
        previous = index;
    }
    // The width is the larger of the pen's end plus two pixels and the furthest glyph edge, so
    // glyphs that overhang the advance keep their right side.
    int width = static_cast<int>(pen >> 6) + 2;
    for (const Glyph &g : glyphs)
        width = std::max(width, g.x + g.w);
    out.w = width + 2 * margin;
    out.h = ascender + descender + 2 * margin;
    out.mask.assign(static_cast<size_t>(out.w) * out.h, 0.0f);
    for (const Glyph &g : glyphs)
        for (int r = 0; r < g.h; r++)
            for (int c = 0; c < g.w; c++) {
                int x = g.x + c + margin, y = g.y + r + margin;
                // Glyph pixels above the ascender or below the descender fall outside the mask and
                // are dropped.
                if (x < 0 || y < 0 || x >= out.w || y >= out.h)
                    continue;
                float &m = out.mask[static_cast<size_t>(y) * out.w + x];
                // Overlapping glyphs add their coverage, capped at 1.
                m = std::min(1.0f, m + g.cov[static_cast<size_t>(r) * g.w + c]);
            }
    // The face is released before the library that owns it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

// Each output cell is the maximum of its neighbours, weighted by a disc whose edge fades over one
// pixel. With radius 1.5, reach is 3. Offset (1,1), at distance 1.414, weighs 0.586, and (2,0)
// weighs 0. The cost grows with (2·reach+1)² per cell.
TextMask dilate(const TextMask &in, double radius) {
    TextMask out = in;
    int reach = static_cast<int>(std::ceil(radius)) + 1;
    for (int y = 0; y < in.h; y++)
        for (int x = 0; x < in.w; x++) {
            float best = 0;
            for (int dy = -reach; dy <= reach; dy++)
                for (int dx = -reach; dx <= reach; dx++) {
                    int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= in.w || sy >= in.h)
                        continue;
                    double weight = clamp01(radius + 0.5 - std::hypot(dx, dy));
                    best = std::max(best, static_cast<float>(in.mask[static_cast<size_t>(sy) * in.w + sx] * weight));
                }
            out.mask[static_cast<size_t>(y) * in.w + x] = best;
        }
    return out;
}

// Inclusive bounds of the cells with any coverage. For an empty mask, x1 and y1 stay −1 while x0
// and y0 stay at the width and height, so x1 < x0 signals no ink.
void ink_box(const TextMask &m, int &x0, int &y0, int &x1, int &y1) {
    x0 = m.w;
    y0 = m.h;
    x1 = -1;
    y1 = -1;
    for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++)
            if (m.mask[static_cast<size_t>(y) * m.w + x] > 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
}
