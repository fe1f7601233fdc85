#!/usr/bin/env python3
"""Turns a screenshot into a PNG: a BMP as the end-to-end tests write it
(uncompressed, 24 or 32 bits per pixel) or an X window dump as `xwd` writes
it (ZPixmap, 24 or 32 bits per pixel, true colour).

    png_from_screen.py INPUT OUTPUT.png

The PNG holds only the picture (8-bit RGB, no time stamp or other chunks),
so the same screen always gives the same file.
"""
import struct
import sys
import zlib


def rgb_rows_from_bmp(data):
    # BITMAPFILEHEADER (14 bytes), then BITMAPINFOHEADER.
    off_bits, = struct.unpack_from("<I", data, 10)
    width, height, _planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits not in (24, 32) or compression not in (0, 3):
        raise ValueError(f"BMP of {bits} bits per pixel, compression {compression}: not a screenshot")
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source = y if height < 0 else abs(height) - 1 - y  # positive height: bottom-up
        start = off_bits + source * stride
        row = data[start:start + width * step]
        rows.append(bytes(v for i in range(0, len(row), step) for v in (row[i + 2], row[i + 1], row[i])))
    return width, abs(height), rows


# The first 25 fields of an XWD header, big-endian CARD32 each.
XWD_FIELDS = ("header_size", "file_version", "pixmap_format", "pixmap_depth", "width", "height",
              "xoffset", "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
              "bits_per_pixel", "bytes_per_line", "visual_class", "red_mask", "green_mask",
              "blue_mask", "bits_per_rgb", "colormap_entries", "ncolors", "window_width",
              "window_height", "window_x", "window_y", "window_bdrwidth")
XCOLOR_SIZE = 12


def channel(pixel, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((pixel & mask) >> shift) & 0xFF


def rgb_rows_from_xwd(data):
    header = dict(zip(XWD_FIELDS, struct.unpack_from(">25I", data, 0)))
    if header["file_version"] != 7 or header["pixmap_format"] != 2 or header["bits_per_pixel"] not in (24, 32):
        raise ValueError("not a true-colour ZPixmap window dump of 24 or 32 bits per pixel")
    step = header["bits_per_pixel"] // 8
    order = "little" if header["byte_order"] == 0 else "big"
    masks = header["red_mask"], header["green_mask"], header["blue_mask"]
    start = header["header_size"] + header["ncolors"] * XCOLOR_SIZE
    width, pitch = header["width"], header["bytes_per_line"]
    rows = []
    for y in range(header["height"]):
        line = data[start + y * pitch:start + y * pitch + width * step]
        if len(line) != width * step:
            raise ValueError("the window dump ends early")
        pixels = (int.from_bytes(line[x:x + step], order) for x in range(0, len(line), step))
        rows.append(bytes(channel(pixel, mask) for pixel in pixels for mask in masks))
    return width, header["height"], rows


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    scanlines = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(scanlines, 9)) + png_chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        print("usage: png_from_screen.py INPUT OUTPUT.png", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as source:
        data = source.read()
    try:
        reader = rgb_rows_from_bmp if data[:2] == b"BM" else rgb_rows_from_xwd
        picture = png(*reader(data))
    except (ValueError, struct.error, IndexError) as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as target:
        target.write(picture)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
