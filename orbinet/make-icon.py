#!/usr/bin/env python3
"""Draws orbinet.ico: a blue planet on a tilted orange orbit, 16, 32 and 48 pixels, 32-bit with alpha.
Run from this folder after changing the drawing: python3 make-icon.py"""
import math
import struct


def pixel(size, x, y):
    """RGBA of one pixel, sampled 4x4 for smooth edges."""
    acc = [0.0, 0.0, 0.0, 0.0]
    n = 4
    for sy in range(n):
        for sx in range(n):
            u = (x + (sx + 0.5) / n) / size * 2 - 1
            v = (y + (sy + 0.5) / n) / size * 2 - 1
            colour = None
            # The orbit: an ellipse tilted by 25 degrees; the back half is hidden by the planet.
            a = math.radians(-25)
            ru = u * math.cos(a) - v * math.sin(a)
            rv = u * math.sin(a) + v * math.cos(a)
            ring = abs(math.hypot(ru / 0.95, rv / 0.38) - 1.0) < 0.09
            planet = math.hypot(u, v) < 0.55
            if ring and rv < 0:
                colour = (240, 140, 30)
            if planet:
                shade = 0.55 + 0.45 * max(0.0, 1 - math.hypot(u + 0.2, v + 0.2) / 0.75)
                colour = (int(40 * shade), int(110 * shade), int(235 * shade))
            if ring and rv >= 0:
                colour = (250, 160, 40)
            # The moon on the front of the orbit.
            if math.hypot(u - 0.62, v - 0.55) < 0.16:
                colour = (250, 250, 250)
            if colour:
                for i in range(3):
                    acc[i] += colour[i]
                acc[3] += 255
    count = n * n
    alpha = acc[3] / count
    if alpha == 0:
        return (0, 0, 0, 0)
    return tuple(int(acc[i] / (acc[3] / 255)) for i in range(3)) + (int(alpha),)


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up
        rows.append(b"".join(struct.pack("BBBB", b, g, r, a) for (r, g, b, a) in (pixel(size, x, y) for x in range(size))))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


sizes = [16, 32, 48]
images = [image(s) for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
out += b"".join(images)
with open("orbinet.ico", "wb") as f:
    f.write(out)
