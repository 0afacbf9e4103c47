#!/usr/bin/env python3
"""Draws the multitask demo's pictures: a dark background and a fan."""
import math
import struct
import zlib


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def background():
    # A vertical gradient from a dark blue-grey to near black.
    width, height = 320, 180
    rows = []
    for y in range(height):
        t = y / (height - 1)
        r, g, b = int(40 - 28 * t), int(48 - 34 * t), int(64 - 44 * t)
        rows.append([r, g, b, 255] * width)
    write_png("background-dark.png", width, height, rows)


def fan():
    # Three blades around a hub on a transparent ground; the first blade is
    # lighter, so the turn shows.
    size = 200
    c = (size - 1) / 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            angle = math.degrees(math.atan2(dy, dx)) % 360
            pixel = [0, 0, 0, 0]
            if r <= 96:
                for blade in range(3):
                    centre = blade * 120
                    d = (angle - centre + 180) % 360 - 180
                    # Blades widen outwards.
                    if r > 18 and abs(d) < 12 + 22 * (r / 96):
                        shade = 230 if blade == 0 else 170
                        pixel = [shade, shade, shade + 20 if shade < 235 else 255, 255]
                if r <= 24:
                    pixel = [90, 90, 100, 255]
                if 92 <= r <= 96:
                    pixel = [120, 120, 130, 255]
            row += pixel
        rows.append(row)
    write_png("fan-off.png", size, size, rows)


if __name__ == "__main__":
    background()
    fan()
