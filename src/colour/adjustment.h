// The settings of one adjustment, as the program's main dialog holds them:
// the check box and the three sliders. With on false the loaded pixels are
// kept as they are and the shifts are not looked at.
#pragma once

struct Adjustment {
    bool on = false;
    int hue = 0;         // 0..359
    int saturation = 0;  // -100..100
    int value = 0;       // -100..100
};
