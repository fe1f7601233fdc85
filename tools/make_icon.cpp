// make_icon: writes the program's icon, a 24 x 24 colour disc, as a Windows
// .ico file. Usage: make_icon OUTPUT.ico
//
// The disc: hue runs counter-clockwise as seen on screen, from red at the
// right (0 degrees) through yellow, green, cyan, blue and magenta; saturation
// grows from 0 at the centre to 1 at the rim; value is always full. Pixels
// whose centre lies outside the disc are transparent.
//
// File layout (all fields little-endian):
//
// | Offset | Size | Field                      | Value                       |
// |--------|------|----------------------------|-----------------------------|
// |      0 |    2 | ICONDIR idReserved         | 0                           |
// |      2 |    2 | ICONDIR idType             | 1 (icon)                    |
// |      4 |    2 | ICONDIR idCount            | 1                           |
// |      6 |    1 | ICONDIRENTRY bWidth        | 24                          |
// |      7 |    1 | ICONDIRENTRY bHeight       | 24                          |
// |      8 |    1 | ICONDIRENTRY bColorCount   | 0 (no palette)              |
// |      9 |    1 | ICONDIRENTRY bReserved     | 0                           |
// |     10 |    2 | ICONDIRENTRY wPlanes       | 1                           |
// |     12 |    2 | ICONDIRENTRY wBitCount     | 24                          |
// |     14 |    4 | ICONDIRENTRY dwBytesInRes  | 1864 (image bytes from 22)  |
// |     18 |    4 | ICONDIRENTRY dwImageOffset | 22                          |
// |     22 |    4 | BITMAPINFOHEADER biSize    | 40                          |
// |     26 |    4 | biWidth                    | 24                          |
// |     30 |    4 | biHeight                   | 48 (XOR and AND halves)     |
// |     34 |    2 | biPlanes                   | 1                           |
// |     36 |    2 | biBitCount                 | 24                          |
// |     38 |    4 | biCompression              | 0 (BI_RGB)                  |
// |     42 |    4 | biSizeImage                | 1824 (XOR + AND bytes)      |
// |     46 |    4 | biXPelsPerMeter            | 0                           |
// |     50 |    4 | biYPelsPerMeter            | 0                           |
// |     54 |    4 | biClrUsed                  | 0                           |
// |     58 |    4 | biClrImportant             | 0                           |
// |     62 | 1728 | XOR pixels                 | 24 rows of 72 bytes, B G R  |
// |   1790 |   96 | AND mask                   | 24 rows of 4 bytes          |
// |   1886 |      | end of file                |                             |
//
// Both pixel blocks store the bottom row first. XOR rows hold 3 bytes per
// pixel (24 x 3 = 72, already a multiple of 4). AND rows hold 1 bit per pixel,
// most significant bit first, padded to 4 bytes; a set bit means transparent,
// and a transparent pixel's XOR bytes are black so that the screen shows
// through unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int ICON_SIZE = 24;
constexpr int ICONDIR_BYTES = 6;
constexpr int ICONDIRENTRY_BYTES = 16;
constexpr int INFO_HEADER_BYTES = 40;
constexpr int IMAGE_OFFSET = ICONDIR_BYTES + ICONDIRENTRY_BYTES;
constexpr int XOR_ROW_BYTES = (ICON_SIZE * 3 + 3) / 4 * 4;
constexpr int AND_ROW_BYTES = (ICON_SIZE + 31) / 32 * 4;
constexpr int XOR_BYTES = XOR_ROW_BYTES * ICON_SIZE;
constexpr int AND_BYTES = AND_ROW_BYTES * ICON_SIZE;
constexpr int IMAGE_BYTES = INFO_HEADER_BYTES + XOR_BYTES + AND_BYTES;
constexpr int FILE_BYTES = IMAGE_OFFSET + IMAGE_BYTES;

constexpr double PI = 3.14159265358979323846;
constexpr double CENTRE = ICON_SIZE / 2.0;
constexpr double RADIUS = ICON_SIZE / 2.0;

struct Rgb {
    uint8_t red, green, blue;
};

struct DiscPixel {
    bool inside;
    Rgb colour;
};

void putLe16(std::vector<uint8_t>& file, int offset, uint16_t value) {
    file[offset] = static_cast<uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putLe32(std::vector<uint8_t>& file, int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t toByte(double unit) {
    return static_cast<uint8_t>(std::lround(unit * 255.0));
}

// Hue in degrees [0, 360), saturation in [0, 1], full value.
Rgb hsvToRgb(double hue, double saturation) {
    const double sector = hue / 60.0;
    const int index = static_cast<int>(sector) % 6;
    const double fraction = sector - std::floor(sector);
    const double low = 1.0 - saturation;
    const double falling = 1.0 - saturation * fraction;
    const double rising = 1.0 - saturation * (1.0 - fraction);
    double r = 1.0, g = 1.0, b = 1.0;
    switch (index) {
        case 0: r = 1.0; g = rising; b = low; break;
        case 1: r = falling; g = 1.0; b = low; break;
        case 2: r = low; g = 1.0; b = rising; break;
        case 3: r = low; g = falling; b = 1.0; break;
        case 4: r = rising; g = low; b = 1.0; break;
        default: r = 1.0; g = low; b = falling; break;
    }
    return Rgb{toByte(r), toByte(g), toByte(b)};
}

// The disc at screen pixel (x, y), y counted downwards from the top row.
DiscPixel discPixelAt(int x, int y) {
    const double right = x + 0.5 - CENTRE;
    const double up = CENTRE - (y + 0.5);  // screen y grows downwards
    const double distance = std::sqrt(right * right + up * up);
    if (distance > RADIUS) return DiscPixel{false, Rgb{0, 0, 0}};
    double hue = std::atan2(up, right) * 180.0 / PI;
    if (hue < 0.0) hue += 360.0;
    if (hue >= 360.0) hue -= 360.0;
    return DiscPixel{true, hsvToRgb(hue, distance / RADIUS)};
}

void writeDirectory(std::vector<uint8_t>& file) {
    putLe16(file, 0, 0);  // idReserved
    putLe16(file, 2, 1);  // idType: icon
    putLe16(file, 4, 1);  // idCount
    file[6] = ICON_SIZE;  // bWidth
    file[7] = ICON_SIZE;  // bHeight
    file[8] = 0;          // bColorCount: no palette
    file[9] = 0;          // bReserved
    putLe16(file, 10, 1);            // wPlanes
    putLe16(file, 12, 24);           // wBitCount
    putLe32(file, 14, IMAGE_BYTES);  // dwBytesInRes
    putLe32(file, 18, IMAGE_OFFSET); // dwImageOffset
}

void writeInfoHeader(std::vector<uint8_t>& file) {
    const int at = IMAGE_OFFSET;
    putLe32(file, at + 0, INFO_HEADER_BYTES);         // biSize
    putLe32(file, at + 4, ICON_SIZE);                 // biWidth
    putLe32(file, at + 8, 2 * ICON_SIZE);             // biHeight: XOR + AND
    putLe16(file, at + 12, 1);                        // biPlanes
    putLe16(file, at + 14, 24);                       // biBitCount
    putLe32(file, at + 16, 0);                        // biCompression: BI_RGB
    putLe32(file, at + 20, XOR_BYTES + AND_BYTES);    // biSizeImage
    // biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant stay zero.
}

void writePixels(std::vector<uint8_t>& file) {
    const int xorStart = IMAGE_OFFSET + INFO_HEADER_BYTES;
    const int andStart = xorStart + XOR_BYTES;
    for (int storedRow = 0; storedRow < ICON_SIZE; ++storedRow) {
        const int screenRow = ICON_SIZE - 1 - storedRow;  // bottom row first
        for (int x = 0; x < ICON_SIZE; ++x) {
            const DiscPixel pixel = discPixelAt(x, screenRow);
            const int xorAt = xorStart + storedRow * XOR_ROW_BYTES + 3 * x;
            file[xorAt] = pixel.colour.blue;
            file[xorAt + 1] = pixel.colour.green;
            file[xorAt + 2] = pixel.colour.red;
            if (!pixel.inside) {
                file[andStart + storedRow * AND_ROW_BYTES + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
}

std::vector<uint8_t> buildIconFile() {
    std::vector<uint8_t> file(FILE_BYTES, 0);
    writeDirectory(file);
    writeInfoHeader(file);
    writePixels(file);
    return file;
}

bool saveFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    return written && closed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    if (!saveFile(argv[1], buildIconFile())) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
