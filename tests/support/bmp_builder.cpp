/*
 * Builds BMP files in byte vectors. bmpFile lays down the headers and appends palette and rows
 * unchecked; the other file builders prepare those parts, call it, and some then patch header
 * fields in the result, so a patch has to follow that call.
 */
#include "support/bmp_builder.h"

#include "image/dib_image.h"

// Overwrites in place and never grows the vector, so offset + 1 must already exist; 0x1234 is
// stored as 34 12.
void putLe16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putLe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes bmpFile(int32_t width, int32_t height, uint16_t bits, const Bytes& palette, const Bytes& rows) {
    Bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    putLe32(file, 2, static_cast<uint32_t>(54 + palette.size() + rows.size()));
    putLe32(file, 10, static_cast<uint32_t>(54 + palette.size()));
    putLe32(file, 14, 40);
    putLe32(file, 18, static_cast<uint32_t>(width));
    // A negative height keeps its two's complement bits: -7 becomes F9 FF FF FF.
    putLe32(file, 22, static_cast<uint32_t>(height));
    putLe16(file, 26, 1);
    putLe16(file, 28, bits);
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

Bytes savedBmpFile(int32_t width, int32_t height, const Bytes& rows) {
    Bytes file = bmpFile(width, height, 24, {}, rows);
    file.insert(file.end(), 4, 0);
    // bmpFile counted the size before the four bytes were added; 10 x 10 pixels give 54 + 320 + 4
    // = 378.
    putLe32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

Bytes claimingHead(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
    Bytes palette;
    if (bits == 8)
        for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    Bytes file = bmpFile(width, height, bits, palette, compression == 1 ? Bytes{0, 1} : Bytes{});
    putLe32(file, 30, compression);
    return file;
}

Bytes paddedRows(int32_t width, int32_t height, uint16_t bits,
                 Bytes (*pixel)(int32_t x, int32_t y)) {
    const uint32_t stride = dibStride(width, bits);
    Bytes rows;
    for (int32_t y = 0; y < height; ++y) {
        size_t start = rows.size();
        for (int32_t x = 0; x < width; ++x) {
            Bytes p = pixel(x, y);
            rows.insert(rows.end(), p.begin(), p.end());
        }
        // At 24 bits a row of 10 pixels grows from 30 bytes to 32. A pixel function returning too
        // many bytes would have its row cut here.
        rows.resize(start + stride, 0);
    }
    return rows;
}

static Bytes colourfulPixel(int32_t x, int32_t y) {
    return {static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 5 + y * 53),
            static_cast<uint8_t>((x ^ y) * 29 + 7)};
}

Bytes colourfulBmp24(int32_t width, int32_t height) {
    return bmpFile(width, height, 24, {}, paddedRows(width, height, 24, colourfulPixel));
}

Bytes longRle8File(int32_t width, int32_t height) {
    Bytes palette;
    // The odd factors make each channel take all 256 values modulo 256, so no two indices share a
    // colour.
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i * 3), uint8_t(i * 7), uint8_t(i * 11), 0});
    Bytes stream;
    for (int32_t y = 0; y < height; ++y) {
        int32_t x = 0;
        // Stays within 3 to 255, as RLE8 reads counts 0, 1 and 2 after a zero byte as escapes; row
        // 9 gives 3 + 261 % 253 = 11.
        const uint8_t literal = static_cast<uint8_t>(3 + (y * 29) % 253);
        stream.insert(stream.end(), {0, literal});
        for (int k = 0; k < literal; ++k) stream.push_back(static_cast<uint8_t>(k * 13 + y));
        // RLE8 pads absolute runs to an even length.
        if (literal & 1) stream.push_back(0);
        x += literal;
        stream.insert(stream.end(), {static_cast<uint8_t>(1 + y % 40), static_cast<uint8_t>(y * 5)});
        x += 1 + y % 40;
        if (y % 3 == 0 && x + 4 <= width) stream.insert(stream.end(), {0, 2, 4, 0});  // delta right
        if (y % 7 == 6) {
            // The delta climbs one row and the end of line below another: after row 6 comes row 8,
            // which ++y matches.
            stream.insert(stream.end(), {0, 2, 0, 1});  // delta up: the next row stays blank
            ++y;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    Bytes file = bmpFile(width, height, 8, palette, stream);
    putLe32(file, 30, 1);
    return file;
}
