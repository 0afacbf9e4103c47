#!/usr/bin/env python3
"""Writes the image cache demo's eight synthetic photos (540 x 540, opaque):
each its own colours and pattern, so that frames show which one is drawn.
Run from this folder; the PNG files are kept in the repository."""
import math
import struct
import zlib

SIZE = 540


def write_png(name, pixel):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


PHOTOS = {
    # Sea and beach: teal to sand, in bands.
    "basse-terre-guadeloupe": lambda x, y: mix((0, 128, 128), (230, 200, 140), (y // 45) / 11),
    # Red rock in diagonal stripes.
    "grand-canyon-arizona": lambda x, y: (200, 80, 30) if ((x + y) // 40) % 2 else (240, 150, 60),
    # Brown checkerboard.
    "grand-canyon-national-park": lambda x, y: (120, 70, 30) if (x // 60 + y // 60) % 2 else (180, 120, 70),
    # Ice: light blue rings about the centre.
    "Jokulsarlon-glacier-lagoon-iceland":
        lambda x, y: (170, 220, 250) if int(math.hypot(x - 270, y - 270)) // 30 % 2 else (60, 140, 210),
    # Night blue and white horizontal stripes.
    "reine-lofoten-islands": lambda x, y: (20, 30, 110) if (y // 30) % 2 else (235, 235, 245),
    # Forest: dark green vertical stripes.
    "sequoia-national-park": lambda x, y: (20, 90, 30) if (x // 36) % 2 else (90, 60, 30),
    # Purple dusk: a radial gradient.
    "sogn-og-fjordane": lambda x, y: mix((240, 120, 200), (60, 0, 90), min(1.0, math.hypot(x - 270, y - 270) / 380)),
    # Granite and sun: a grid of yellow diamonds on grey.
    "yosemite-national-park":
        lambda x, y: (250, 210, 40) if abs(x % 90 - 45) + abs(y % 90 - 45) < 30 else (110, 110, 120),
}

if __name__ == "__main__":
    for name, pixel in PHOTOS.items():
        write_png(name + ".png", pixel)
