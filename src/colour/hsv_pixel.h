// One pixel in hue, saturation and value: the record that the adjustment
// works on.
#pragma once

struct HsvPixel {
    double hue;         // degrees: [0, 360) after rgbToHsv, a whole 0..359 after adjust
    double saturation;  // 0..1
    double value;       // 0..1
};
