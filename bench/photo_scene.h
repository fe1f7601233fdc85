// The PNG benchmark's pictures, drawn a row at a time so that a picture of
// any size needs no more than a row of memory. The photograph is a
// landscape: a smooth sky with the glow of a low sun and soft clouds,
// hills whose grass, trees and patches of earth carry detail down to a
// pixel, a lake that mirrors the sky in ripples, and a faint grain over
// all, as a camera's sensor leaves it; zlib finds in it about what it
// finds in a photograph. The smooth picture is gradients alone, for the
// largest sizes, whose time is spent on their size.
#pragma once

#include <cstdint>

enum SceneKind { SCENE_PHOTO, SCENE_SMOOTH };

// Row y of a width × height picture of kind into rgb (red, green, blue,
// width × 3 bytes). The same bytes on every run and in every build.
void drawSceneRow(SceneKind kind, uint32_t width, uint32_t height, uint32_t y, uint8_t* rgb);
