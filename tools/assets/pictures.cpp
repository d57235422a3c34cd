// The demo's eleven pictures.
#include "assets.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "raster.h"

namespace {

const double PI = 3.14159265358979323846;

const Rgb WHITE = rgb8(255, 255, 255);
const Rgb BLACK = rgb8(0, 0, 0);
const Rgb PALE_YELLOW = rgb8(255, 255, 128);
const Rgb CYAN = rgb8(0, 255, 255);

const char *const BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char *const CONDENSED_BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

bool save(const std::string &dir, const char *name, const Canvas &canvas, Rgb key, Rgb matte,
          bool hard = false) {
    std::string path = dir + "/" + name;
    if (!write_png(path, canvas.w, canvas.h, canvas.flatten(key, matte, hard))) {
        std::fprintf(stderr, "nukechase_assets: couldn't write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A vertical colour gradient between two rows.
Paint vertical(Rgb top, Rgb bottom, double y0, double y1) {
    return [=](double, double y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}

// Fire colours by heat, from glowing white-yellow down to dark red.
Rgb fire_colour(double heat) {
    return ramp({{0.00, rgb8(40, 4, 2)},
                 {0.20, rgb8(120, 14, 4)},
                 {0.40, rgb8(210, 50, 8)},
                 {0.60, rgb8(250, 130, 20)},
                 {0.80, rgb8(255, 210, 70)},
                 {1.00, rgb8(255, 250, 215)}},
                clamp01(heat));
}

Rgb smoke_colour(double shade) {
    return ramp({{0.0, rgb8(18, 15, 14)}, {0.5, rgb8(62, 54, 50)}, {1.0, rgb8(128, 116, 104)}}, clamp01(shade));
}

// ---------------------------------------------------------------- the monster

// A horned beast running to the right, arms out, mouth open. In the demo
// only its outline shows (the inside is repainted every frame), so it is
// drawn with hard edges, and its eye and the gap between its teeth are cut
// out to let the background through.
bool monster(const std::string &dir) {
    Canvas c(128, 136);
    Sdf body = ellipse(58, 82, 40, 36);
    Sdf head = unite(ellipse(88, 44, 26, 22), ellipse(106, 54, 18, 12));
    Sdf horns = unite(polygon({{70, 30}, {80, 25}, {62, 2}, {66, 18}}), polygon({{92, 24}, {102, 28}, {110, 4}}));
    // A row of spikes standing out of the back.
    Sdf spikes = circle(-100, -100, 1);
    for (int k = 0; k < 5; k++) {
        double a = -2.75 + k * 0.3;
        double bx = 58 + std::cos(a) * 38, by = 82 + std::sin(a) * 34;
        double nx = std::cos(a), ny = std::sin(a), tx = -ny, ty = nx;
        spikes = unite(spikes, polygon({{bx + tx * 7 - nx * 4, by + ty * 7 - ny * 4},
                                        {bx + nx * 15 - tx * 3, by + ny * 15 - ty * 3},
                                        {bx - tx * 7 - nx * 4, by - ty * 7 - ny * 4}}));
    }
    Sdf near_arm = polygon({{80, 78}, {92, 70}, {116, 82}, {126, 78}, {124, 88}, {118, 94}, {112, 92}, {86, 92}});
    Sdf far_arm = polygon({{40, 70}, {42, 84}, {24, 80}, {10, 76}, {2, 80}, {4, 70}, {0, 64}, {8, 64}, {10, 58}, {16, 66}});
    Sdf legs = unite(unite(box(32, 100, 52, 128, 6), box(30, 122, 62, 136, 5)),
                     unite(box(66, 100, 86, 126, 6), box(66, 120, 98, 134, 5)));
    Sdf tail = polygon({{24, 92}, {2, 96}, {0, 112}, {8, 104}, {26, 104}});
    Sdf shape = unite(unite(unite(body, head), unite(horns, spikes)),
                      unite(unite(near_arm, far_arm), unite(legs, tail)));
    c.fill(shape, vertical(rgb8(80, 170, 60), rgb8(20, 80, 30), 0, 136));
    // Belly and snout highlights, for the picture itself.
    c.fill(ellipse(66, 92, 22, 20), solid(rgb8(150, 200, 80)), 0.6, 3);
    // The open mouth, teeth standing in it, and one eye with its pupil.
    Sdf mouth = polygon({{94, 56}, {126, 50}, {126, 68}, {100, 64}});
    Sdf teeth = unite(polygon({{100, 55}, {104, 62}, {108, 54}, {112, 62}, {116, 53}, {120, 61}, {124, 52}, {100, 52}}),
                      polygon({{102, 66}, {106, 58}, {110, 66}, {114, 59}, {118, 67}, {122, 60}, {126, 68}}));
    c.erase(subtract(intersect(mouth, head), teeth));
    c.erase(subtract(circle(92, 38, 6), circle(94, 38, 2.5)));
    return save(dir, "monsteri.png", c, WHITE, BLACK, true);
}

// ---------------------------------------------------------------- the nuke

// A missile flying left: red nose, steel body with a hazard band, fins and
// a short flame at the tail.
bool nuke(const std::string &dir) {
    Canvas c(78, 26);
    Paint steel = vertical(rgb8(210, 215, 220), rgb8(70, 76, 86), 7, 19);
    c.fill(polygon({{60, 10}, {72, 6}, {78, 13}, {72, 20}, {60, 16}}), [](double x, double) {
        return mix(rgb8(255, 235, 120), rgb8(230, 70, 10), clamp01((x - 60) / 18));
    });
    c.fill(polygon({{50, 8}, {58, 1}, {66, 1}, {64, 8}}), solid(rgb8(150, 20, 20)));
    c.fill(polygon({{50, 18}, {58, 25}, {66, 25}, {64, 18}}), solid(rgb8(120, 14, 14)));
    c.fill(box(14, 7, 64, 19, 2), steel);
    c.fill(box(30, 7, 38, 19), [](double x, double y) {
        bool stripe = static_cast<int>(std::floor((x + y) / 3)) % 2 == 0;
        return mix(stripe ? rgb8(250, 210, 20) : rgb8(30, 30, 30), rgb8(0, 0, 0), clamp01((y - 13) / 12));
    });
    Sdf nose = intersect(ellipse(22, 13, 20, 6.5), box(0, 0, 20, 26));
    c.fill(nose, vertical(rgb8(255, 90, 70), rgb8(140, 10, 10), 7, 19));
    c.fill(box(18, 9, 60, 10.5), solid(rgb8(245, 248, 250)), 0.7);
    return save(dir, "nuklear.png", c, WHITE, BLACK);
}

// ---------------------------------------------------------------- clouds

// One round puff of a cloud: a billow.
struct Puff {
    double x, y, r;
};

// Paints puffs back to front, each shaded like a lit ball with a darker
// rim, so the heap reads as a rolling cloud. `colour` gets the pixel and
// its light, 0 (shadow) to 1 (lit).
void billows(Canvas &c, const std::vector<Puff> &puffs, const std::function<Rgb(double, double, double)> &colour,
             uint32_t seed) {
    for (const Puff &p : puffs) {
        Paint paint = [=](double x, double y) {
            double dx = (x - p.x) / p.r, dy = (y - p.y) / p.r;
            double lit = clamp01(0.55 - 0.35 * dx - 0.55 * dy);
            double rim = smoothstep(0.7, 1.0, std::hypot(dx, dy));
            double grain = fbm(x / 9, y / 9, seed, 3) - 0.5;
            return colour(x, y, clamp01(lit - rim * 0.35 + grain * 0.35));
        };
        int x0 = static_cast<int>(p.x - p.r - 2), y0 = static_cast<int>(p.y - p.r - 2);
        int x1 = static_cast<int>(p.x + p.r + 3), y1 = static_cast<int>(p.y + p.r + 3);
        c.fill_in(x0, y0, x1, y1, circle(p.x, p.y, p.r), paint, 1.0, 1.5);
    }
}

// Puffs scattered along an ellipse's lower or upper arc, or all round it.
void ring_of_puffs(std::vector<Puff> &out, Prng &rng, double cx, double cy, double rx, double ry, double r_lo,
                   double r_hi, int count, double from, double to) {
    for (int i = 0; i < count; i++) {
        double a = from + (to - from) * (i + rng.range(-0.3, 0.3)) / count;
        out.push_back({cx + std::cos(a) * rx, cy + std::sin(a) * ry, rng.range(r_lo, r_hi)});
    }
}

// A mushroom cloud built from puffs: base, stem, collar and cap, each puff
// given to `colour` with its light. `size` scales it about its base point
// (cx, base).
void mushroom_cloud(Canvas &c, double cx, double base, double size, const std::function<Rgb(double, double, double)> &colour,
                    uint64_t seed) {
    Prng rng(seed);
    std::vector<Puff> back, front;
    auto at = [&](double dx, double dy) { return Vec{cx + dx * size, base + dy * size}; };
    // The base cloud rolling along the ground.
    for (int i = 0; i < 16; i++) {
        Vec p = at(-135 + i * 18 + rng.range(-4, 4), -26 + rng.range(-4, 4));
        back.push_back({p.x, p.y, rng.range(15, 22) * size});
    }
    // Back half of the collar, the stem, then its front half.
    ring_of_puffs(back, rng, at(0, -95).x, at(0, -95).y, 58 * size, 11 * size, 9 * size, 12 * size, 9, 3.3, 6.1);
    for (int i = 0; i < 15; i++) {
        double t = i / 14.0;
        Vec p = at(rng.range(-4, 4), -28 - t * 104);
        back.push_back({p.x, p.y, (28 - 10 * t + rng.range(-2, 2)) * size});
    }
    ring_of_puffs(front, rng, at(0, -95).x, at(0, -95).y, 58 * size, 11 * size, 10 * size, 13 * size, 9, 0.2, 3.0);
    // The cap: a rolled-under rim, then the dome, row by row upwards.
    ring_of_puffs(front, rng, at(0, -138).x, at(0, -138).y, 120 * size, 20 * size, 18 * size, 25 * size, 20, 0, 6.28);
    for (int row = 0; row < 5; row++) {
        double y = -148 - row * 19, half = 116 * std::sqrt(1 - (row / 4.8) * (row / 4.8));
        int n = static_cast<int>(half * 2 / 27) + 1;
        for (int i = 0; i < n; i++) {
            double x = n > 1 ? -half + 2 * half * i / (n - 1) : 0;
            Vec p = at(x + rng.range(-5, 5), y + rng.range(-4, 4));
            front.push_back({p.x, p.y, rng.range(19, 28) * size});
        }
    }
    billows(c, back, colour, static_cast<uint32_t>(seed));
    billows(c, front, colour, static_cast<uint32_t>(seed) + 1);
}

// ---------------------------------------------------------------- the explosion

// The impact point on the screen: where both sprites stand in the last
// chase frame. Stages 1 and 2 are shown 30 px further left, so their
// pictures carry it 30 px further right.
const double IMPACT_X = 345, IMPACT_Y = 410;

// A ball of fire: ragged flames outside, hotter and hotter inwards.
void fireball(Canvas &c, double cx, double cy, double r, double wobble, uint32_t seed, double heat) {
    Paint flame = [=](double x, double y) {
        double d = std::hypot(x - cx, y - cy) / r;
        double n = fbm(x / 38, y / 38, seed + 1);
        return fire_colour(heat * (1.15 - d * 0.75) + (n - 0.5) * 0.5);
    };
    c.fill(blob(cx, cy, r, wobble, 3.5, seed), flame, 1.0, 2.5);
    // The glowing core, blended in softly.
    c.fill(blob(cx, cy, r * 0.55, wobble * 0.8, 3, seed + 2), [=](double x, double y) {
        return fire_colour(heat * (1.3 - std::hypot(x - cx, y - cy) / r) + (fbm(x / 25, y / 25, seed + 3) - 0.5) * 0.4);
    }, 1.0, r * 0.25);
}

void sparks(Canvas &c, double cx, double cy, double r0, double r1, int count, uint64_t seed) {
    Prng rng(seed);
    for (int i = 0; i < count; i++) {
        double angle = rng.range(0, 2 * PI), dist = rng.range(r0, r1), length = rng.range(8, 26);
        double x = cx + std::cos(angle) * dist, y = cy + std::sin(angle) * dist;
        double dx = std::cos(angle), dy = std::sin(angle), half = rng.range(1.2, 2.6);
        Sdf streak = polygon({{x - dx * length - dy * half * 0.3, y - dy * length + dx * half * 0.3},
                              {x - dy * half, y + dx * half},
                              {x + dx * 3, y + dy * 3},
                              {x + dy * half, y - dx * half}});
        int bx = static_cast<int>(x), by = static_cast<int>(y);
        c.fill_in(bx - 30, by - 30, bx + 31, by + 31, streak, solid(fire_colour(rng.range(0.6, 0.95))));
    }
}

// Stage 1: the fireball bursts out of the impact.
bool explosion1(const std::string &dir) {
    Canvas c(800, 600);
    double cx = IMPACT_X + 30, cy = IMPACT_Y;
    sparks(c, cx, cy, 150, 260, 70, 11);
    fireball(c, cx, cy, 170, 0.3, 101, 1.05);
    return save(dir, "rajahdys1.png", c, WHITE, rgb8(90, 10, 0));
}

// Stage 2: the full blast, a shock wave racing out round it.
bool explosion2(const std::string &dir) {
    Canvas c(800, 600);
    double cx = IMPACT_X + 30, cy = IMPACT_Y;
    Sdf ring = subtract(blob(cx, cy, 410, 0.06, 6, 201), blob(cx, cy, 372, 0.07, 6, 202));
    c.fill(ring, [=](double x, double y) { return fire_colour(0.55 + fbm(x / 20, y / 20, 203) * 0.45); }, 1.0, 3);
    sparks(c, cx, cy, 300, 460, 160, 21);
    fireball(c, cx, cy, 300, 0.22, 211, 1.1);
    return save(dir, "rajahdys2.png", c, WHITE, rgb8(90, 10, 0));
}

// Stage 3: the fire rolls up into a mushroom that fills the screen.
bool explosion3(const std::string &dir) {
    Canvas c(800, 600);
    Prng rng(31);
    // A wall of fire over the whole ground first.
    std::vector<Puff> wall;
    for (int row = 0; row < 3; row++)
        for (int i = 0; i < 12; i++)
            wall.push_back({i * 72.0 + rng.range(-15, 15) + (row % 2) * 36, 600 - row * 60 + rng.range(-15, 15),
                            rng.range(60, 85)});
    billows(c, wall, [](double x, double y, double light) {
        return fire_colour(0.25 + light * 0.6 + clamp01(1 - std::abs(x - IMPACT_X) / 400) * 0.2 - (600 - y) / 2000);
    }, 301);
    mushroom_cloud(c, IMPACT_X, 600, 2.4, [](double, double y, double light) {
        double heat = 0.35 + light * 0.55 + clamp01((y - 150) / 450) * 0.3;
        Rgb fire = fire_colour(heat);
        // Smoke gathers on the top of the cap.
        return mix(fire, smoke_colour(0.2 + light * 0.8), clamp01((170 - y) / 150) * 0.6);
    }, 302);
    sparks(c, IMPACT_X, 330, 300, 460, 120, 33);
    return save(dir, "rajahdys3.png", c, WHITE, rgb8(60, 20, 10));
}

// Stage 4: smoke and debris over everything, the fire glowing through at
// the bottom and a few gaps torn in the top corners.
bool explosion4(const std::string &dir) {
    Canvas c(800, 600);
    c.fill([](double x, double y) {
        double n = fbm(x / 70, y / 70, 401);
        double corner = std::min(std::hypot(x, y), std::hypot(800 - x, y)) / 230;
        return (0.05 - (1 - std::min(corner, 1.0)) * 0.9 + n * 0.6) * -40;
    }, [](double x, double y) {
        double n = fbm(x / 40, y / 40, 402);
        Rgb smoke = smoke_colour(n * 1.3 - 0.15 + (300 - y) / 1500);
        double glow = clamp01((y - 260) / 340) * clamp01(1.1 - std::abs(x - IMPACT_X) / 420) * (0.3 + n * 1.1);
        return mix(smoke, fire_colour(0.35 + n * 0.5), clamp01(glow));
    });
    Prng rng(41);
    for (int i = 0; i < 180; i++) {
        double x = rng.range(0, 800), y = rng.range(0, 600), r = rng.range(1.0, 3.2);
        int bx = static_cast<int>(x), by = static_cast<int>(y);
        c.fill_in(bx - 5, by - 5, bx + 6, by + 6, circle(x, y, r), solid(fire_colour(rng.range(0.65, 1.0))), 1.0, 1.2);
    }
    for (int i = 0; i < 50; i++) {
        double x = rng.range(20, 780), y = rng.range(20, 580), s = rng.range(4, 13), a = rng.range(0, PI);
        Sdf chunk = rotated(polygon({{x - s, y - s * 0.4}, {x + s * 0.3, y - s * 0.8}, {x + s, y + s * 0.2},
                                     {x - s * 0.2, y + s * 0.7}}),
                            x, y, a);
        int bx = static_cast<int>(x), by = static_cast<int>(y);
        c.fill_in(bx - 16, by - 16, bx + 17, by + 17, chunk, solid(rgb8(26, 20, 18)));
        c.fill_in(bx - 16, by - 16, bx + 17, by + 17, chunk,
                  vertical(rgb8(230, 100, 20), rgb8(26, 20, 18), y - s, y - s * 0.1), 0.7);
    }
    return save(dir, "rajahdys4.png", c, WHITE, rgb8(30, 24, 22));
}

// ---------------------------------------------------------------- the finale

// The finale's cloud: fire-lit underneath, ash grey and rust on top, by how
// far `under` (0 at the cap, 1 at the foot) a puff sits and its light.
Rgb finale_cloud_colour(double under, double light) {
    Rgb ash = mix(rgb8(70, 40, 34), rgb8(236, 196, 150), light);
    Rgb fire = fire_colour(0.3 + light * 0.75);
    return mix(ash, fire, clamp01(under * 1.3 - 0.1));
}

// The mushroom cloud in the middle of the finale, on a black screen.
bool mushroom(const std::string &dir) {
    Canvas c(340, 260);
    mushroom_cloud(c, 170, 258, 1.0, [](double, double y, double light) {
        return finale_cloud_colour(clamp01((y - 70) / 170), light);
    }, 601);
    return save(dir, "nukklear1.png", c, PALE_YELLOW, BLACK);
}

// A little rocket flying right with its flame behind it.
bool rocket(const std::string &dir) {
    Canvas c(104, 44);
    c.fill(polygon({{0, 22}, {26, 14}, {34, 22}, {26, 30}}), [](double x, double) {
        return mix(rgb8(180, 20, 0), rgb8(255, 230, 120), clamp01(x / 34));
    }, 1.0, 2);
    c.fill(polygon({{30, 2}, {44, 2}, {56, 14}, {44, 14}}), solid(rgb8(30, 90, 200)));
    c.fill(polygon({{30, 42}, {44, 42}, {56, 30}, {44, 30}}), solid(rgb8(20, 60, 150)));
    c.fill(box(30, 14, 84, 30, 3), vertical(rgb8(240, 240, 245), rgb8(110, 115, 130), 14, 30));
    c.fill(intersect(ellipse(84, 22, 20, 8), box(84, 0, 104, 44)), vertical(rgb8(255, 90, 80), rgb8(150, 10, 20), 14, 30));
    c.fill(circle(64, 22, 4.5), solid(rgb8(40, 170, 230)));
    c.fill(circle(64, 22, 4.5), solid(rgb8(10, 40, 80)), 1.0, 1);
    c.fill(circle(64, 22, 3), solid(rgb8(120, 220, 255)));
    return save(dir, "nukklear2.png", c, PALE_YELLOW, BLACK);
}

// An atom: three orbits round a glowing nucleus.
bool atom(const std::string &dir) {
    Canvas c(76, 76);
    double cx = 38, cy = 38;
    for (int i = 0; i < 3; i++) {
        Sdf orbit = rotated(subtract(ellipse(cx, cy, 34, 12), ellipse(cx, cy, 31, 9)), cx, cy, i * PI / 3);
        c.fill(orbit, solid(rgb8(90, 210, 255)));
    }
    c.fill(circle(cx, cy, 8), [=](double x, double y) {
        return mix(rgb8(255, 250, 200), rgb8(240, 120, 20), clamp01(std::hypot(x - cx + 2, y - cy + 2) / 9));
    });
    for (int i = 0; i < 3; i++) {
        double a = i * PI / 3, t = 0.9 + i * 2.1;
        double ex = 34 * std::cos(t), ey = 12 * std::sin(t);
        double x = cx + ex * std::cos(a) - ey * std::sin(a), y = cy + ex * std::sin(a) + ey * std::cos(a);
        c.fill(circle(x, y, 4), solid(rgb8(230, 255, 255)));
    }
    return save(dir, "nukklear3.png", c, PALE_YELLOW, BLACK);
}

// Paints `text` with its inked pixels centred on (cx, cy), over an outline
// `outline` px wide when that is above 0; false when the font can't be read.
bool place_text(Canvas &c, const char *font, const std::string &text, int size_w, int size_h, double cx,
                double cy, const Paint &colour, double outline, const Paint &outline_colour) {
    TextMask mask;
    if (!render_text(font, text, size_w, size_h, static_cast<int>(outline) + 2, mask)) {
        std::fprintf(stderr, "nukechase_assets: couldn't render text with %s\n", font);
        return false;
    }
    int x0, y0, x1, y1;
    ink_box(mask, x0, y0, x1, y1);
    int ox = static_cast<int>(std::lround(cx - (x0 + x1 + 1) / 2.0));
    int oy = static_cast<int>(std::lround(cy - (y0 + y1 + 1) / 2.0));
    if (outline > 0) {
        TextMask edge = dilate(mask, outline);
        c.fill_mask(edge.mask, edge.w, edge.h, ox, oy, outline_colour);
    }
    c.fill_mask(mask.mask, mask.w, mask.h, ox, oy, colour);
    return true;
}

// The title: hot letters with a dark red rim on black, which is see-through.
const int TITLE_HEIGHT = 72;
const int TEXT_WIDTH = 200 + TITLE_HEIGHT;  // centred at x 400 when placed at 300 - height / 2

bool title(const std::string &dir) {
    Canvas c(TEXT_WIDTH, TITLE_HEIGHT);
    Paint hot = vertical(rgb8(255, 250, 170), rgb8(255, 90, 10), 14, 58);
    if (!place_text(c, CONDENSED_BOLD_FONT, "NUKECHASE", 40, 54, TEXT_WIDTH / 2.0, TITLE_HEIGHT / 2.0, hot, 3,
                    solid(rgb8(110, 12, 6))))
        return false;
    return save(dir, "teksti1.png", c, BLACK, BLACK);
}

// The message that is wiped over the title: a plate the title's size on
// top with the message, and the credit line below it. The plate keeps a
// see-through rim.
bool message(const std::string &dir) {
    const int height = 2 * TITLE_HEIGHT;
    Canvas c(TEXT_WIDTH, height);
    c.fill(box(2, 2, TEXT_WIDTH - 2, height - 2, 10), vertical(rgb8(20, 24, 70), rgb8(6, 6, 24), 0, height));
    c.fill(subtract(box(2, 2, TEXT_WIDTH - 2, height - 2, 10), box(5, 5, TEXT_WIDTH - 5, height - 5, 8)),
           solid(rgb8(250, 190, 40)));
    c.fill(box(16, TITLE_HEIGHT - 1, TEXT_WIDTH - 16, TITLE_HEIGHT + 1), solid(rgb8(90, 100, 170)));
    Paint gold = vertical(rgb8(255, 255, 200), rgb8(255, 170, 30), 20, 54);
    if (!place_text(c, BOLD_FONT, "IT LIVES!", 40, 40, TEXT_WIDTH / 2.0, TITLE_HEIGHT / 2.0 + 1, gold, 2,
                    solid(rgb8(120, 40, 0))))
        return false;
    Paint pale = solid(rgb8(170, 220, 255));
    if (!place_text(c, BOLD_FONT, "a nukechase production", 18, 18, TEXT_WIDTH / 2.0, TITLE_HEIGHT * 1.5, pale, 0,
                    pale))
        return false;
    return save(dir, "teksti2.png", c, CYAN, rgb8(6, 6, 24));
}

// ---------------------------------------------------------------- the icon

// The finale's mushroom cloud on a night sky that burns red at the bottom,
// on a rounded tile: the icon of the installed programs, drawn afresh at
// every size (in a 256-unit square scaled to the icon) so each one is sharp.
const int ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};
const double ICON_UNITS = 256;

bool icon(const std::string &dir, int size) {
    Canvas c(size, size);
    const double k = size / ICON_UNITS;
    const double margin = 8 * k, corner = 44 * k;
    // The sky, and the glow of the fire on the ground under the cloud
    // blended into it, so the tile keeps its own clean edge.
    Sdf tile = box(margin, margin, size - margin, size - margin, corner);
    Sdf glow = ellipse(size / 2.0, size - margin, 110 * k, 46 * k);
    Paint sky = vertical(rgb8(14, 10, 34), rgb8(150, 36, 8), 0.35 * size, size);
    const double glow_opacity = 0.45, glow_soft = 30 * k + 1;
    c.fill(tile, [=](double x, double y) {
        return mix(sky(x, y), rgb8(255, 150, 40), glow_opacity * clamp01(0.5 - glow(x, y) / glow_soft));
    });
    // The finale's cloud, its colours placed the same way up its height.
    // (The finale draws it at size 1 with its foot at 258 and the colours
    // turning from 70 down over 170.)
    const double base = 232 * k, cloud_size = 0.78 * k;
    mushroom_cloud(c, size / 2.0, base, cloud_size, [=](double, double y, double light) {
        return finale_cloud_colour(clamp01((y - (base - 188 * cloud_size)) / (170 * cloud_size)), light);
    }, 601);
    std::string path = dir + "/nukechase-" + std::to_string(size) + ".png";
    if (!write_png(path, size, size, c.rgba(), 4)) {
        std::fprintf(stderr, "nukechase_assets: couldn't write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool make_icons(const std::string &dir) {
    for (int size : ICON_SIZES)
        if (!icon(dir, size))
            return false;
    return true;
}

bool make_pictures(const std::string &dir) {
    bool (*const makers[])(const std::string &) = {monster,    nuke,     explosion1, explosion2,
                                                   explosion3, explosion4, mushroom, rocket,
                                                   atom,       title,    message};
    for (auto make : makers)
        if (!make(dir))
            return false;
    return true;
}
