#include "photo_scene.h"

#include <cmath>

// Only additions, products, divisions, square roots and floor below, which
// IEEE doubles give alike everywhere (no sin or exp, whose libraries
// differ), so that every build draws the same bytes.
namespace {

// A number from 0 to 1 for each point of the lattice of one layer.
double latticeValue(int64_t x, int64_t y, uint32_t layer) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ layer * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h / 4294967296.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

double mix(double a, double b, double t) { return a + (b - a) * t; }

// Value noise: the lattice's values, blended smoothly between its points,
// one lattice step every scale pixels.
double valueNoise(double x, double y, double scale, uint32_t layer) {
    x /= scale;
    y /= scale;
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double top = mix(latticeValue(ix, iy, layer), latticeValue(ix + 1, iy, layer), tx);
    const double bottom = mix(latticeValue(ix, iy + 1, layer), latticeValue(ix + 1, iy + 1, layer), tx);
    return mix(top, bottom, ty);
}

// Octaves of value noise from scale down, each half the size and weight
// of the one before: about 0 to 1.
double fractalNoise(double x, double y, double scale, int octaves, uint32_t layer) {
    double sum = 0, weight = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i, scale /= 2, weight /= 2) {
        sum += weight * valueNoise(x, y, scale, layer + i);
        total += weight;
    }
    return sum / total;
}

double clampUnit(double t) { return t < 0 ? 0 : t > 1 ? 1 : t; }

double smoothStep(double from, double to, double t) { return smooth(clampUnit((t - from) / (to - from))); }

struct Colour {
    double r, g, b;
};

Colour mixColour(const Colour& a, const Colour& b, double t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

Colour scaled(const Colour& c, double f) { return {c.r * f, c.g * f, c.b * f}; }

// The scene in pixels of a 4000-pixel-wide picture, whatever its size, so
// that the detail keeps its size in pixels only at 12 Mpx: a larger
// picture is the same scene finer.
const double SCENE_WIDTH = 4000;

// Where the sky meets the hills, from the top, in pixels of the scene.
double horizonAt(double x, double sceneHeight) {
    return sceneHeight * (0.46 + 0.12 * fractalNoise(x, 0, 900, 4, 10));
}

const double LAKE_FROM = 0.8;  // of the scene's height

Colour skyAt(double x, double y, double sceneHeight) {
    const Colour zenith = {38, 86, 168}, haze = {205, 218, 228};
    Colour sky = mixColour(zenith, haze, smoothStep(0, horizonAt(x, sceneHeight), y));
    // The glow of a low sun, brighter towards its middle.
    const double dx = (x - 2900) / 700, dy = (y - 0.30 * sceneHeight) / 700;
    const double glow = clampUnit(1 - std::sqrt(dx * dx + dy * dy));
    sky = mixColour(sky, {255, 236, 196}, glow * glow * 0.9);
    // Soft clouds, wider than tall.
    const double cloud = smoothStep(0.52, 0.72, fractalNoise(x, y * 2.5, 700, 6, 20));
    return mixColour(sky, {236, 238, 242}, cloud * 0.85);
}

Colour hillsAt(double x, double y, double horizon, double sceneHeight) {
    const double depth = clampUnit((y - horizon) / (LAKE_FROM * sceneHeight - horizon));
    const Colour far = {86, 110, 92}, near = {74, 122, 38}, earth = {128, 104, 66};
    Colour ground = mixColour(far, near, depth);
    // Patches of bare earth, and grass whose blades get larger nearer.
    ground = mixColour(ground, earth, smoothStep(0.55, 0.8, fractalNoise(x, y, 160, 4, 30)) * 0.7);
    const double blades = fractalNoise(x, y * 0.5, 2 + 6 * depth, 2, 40);
    ground = scaled(ground, 0.78 + 0.44 * blades);
    // Trees along the crest.
    const double crest = 1 - smoothStep(0, 70, y - horizon);
    const double tree = smoothStep(0.45, 0.6, fractalNoise(x, y, 28, 3, 50)) * crest;
    return mixColour(ground, {28, 48, 24}, tree);
}

Colour lakeAt(double x, double y, double sceneHeight) {
    // The sky above the hills mirrored, broken by ripples that move it
    // sideways a few pixels.
    const double shore = LAKE_FROM * sceneHeight;
    const double ripple = 6 * (fractalNoise(x * 0.1, y, 3, 2, 60) - 0.5);
    const double above = horizonAt(x, sceneHeight) - (y - shore) * 2;
    const Colour mirrored = skyAt(x + ripple, above > 0 ? above : 0, sceneHeight);
    return scaled(mixColour(mirrored, {30, 60, 70}, 0.35), 0.85 + 0.1 * valueNoise(x * 0.05, y, 2, 70));
}

uint8_t toByte(double value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value + 0.5); }

void drawPhotoRow(uint32_t width, uint32_t height, uint32_t y, uint8_t* rgb) {
    const double toScene = SCENE_WIDTH / width;
    const double sceneHeight = height * toScene, sy = y * toScene;
    for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        const double sx = x * toScene;
        const double horizon = horizonAt(sx, sceneHeight);
        const Colour c = sy < horizon                      ? skyAt(sx, sy, sceneHeight)
                         : sy < LAKE_FROM * sceneHeight ? hillsAt(sx, sy, horizon, sceneHeight)
                                                         : lakeAt(sx, sy, sceneHeight);
        // The sensor's grain: up to two levels either way in each channel.
        const uint32_t grain = static_cast<uint32_t>(latticeValue(x, y, 80) * 125);
        rgb[0] = toByte(c.r + static_cast<double>(grain % 5) - 2);
        rgb[1] = toByte(c.g + static_cast<double>(grain / 5 % 5) - 2);
        rgb[2] = toByte(c.b + static_cast<double>(grain / 25) - 2);
    }
}

void drawSmoothRow(uint32_t width, uint32_t height, uint32_t y, uint8_t* rgb) {
    const double v = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
    for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0;
        rgb[0] = toByte(255 * u);
        rgb[1] = toByte(255 * v);
        rgb[2] = toByte(255 * (1 - u) * (1 - v) + 64 * u * v);
    }
}

}  // namespace

void drawSceneRow(SceneKind kind, uint32_t width, uint32_t height, uint32_t y, uint8_t* rgb) {
    if (kind == SCENE_SMOOTH) {
        drawSmoothRow(width, height, y, rgb);
    } else {
        drawPhotoRow(width, height, y, rgb);
    }
}
