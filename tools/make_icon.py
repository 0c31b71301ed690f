#!/usr/bin/env python3
"""Draws the product icon and writes it as a .ico file.

The picture: a rounded blue tile with a signal line that is jagged and
speckled on the left and smooth on the right, with a small sparkle where it
comes out clean. One 64 x 64 image with 256 colours, stored as a DIB with its
transparency mask: 40 + 1,024 + 4,096 + 512 = 5,672 bytes.
"""
import math
import struct
import sys

SIZE = 64
SAMPLES = 4  # per pixel and axis, for smooth edges


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def clamp(t):
    return max(0.0, min(1.0, t))


class Random:
    """A small fixed-seed generator, so every build draws the same icon."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF


def rounded_square_distance(x, y, left, top, size, radius):
    """Signed distance to a rounded square: negative inside."""
    cx = min(max(x, left + radius), left + size - radius)
    cy = min(max(y, top + radius), top + size - radius)
    inside_core = left + radius <= x <= left + size - radius or top + radius <= y <= top + size - radius
    d = math.hypot(x - cx, y - cy) - radius
    if inside_core:
        d = max(left - x, x - (left + size), top - y, y - (top + size))
    return d


def signal_points(random):
    points = []
    for i in range(25):
        x = 8.0 + 2.0 * i
        roughness = clamp((34.0 - x) / 22.0)
        jitter = (random.next() - 0.5) * 10.0 * roughness
        y = 34.0 - 8.0 * math.sin((x - 8.0) / 48.0 * 2.0 * math.pi) + jitter
        points.append((x, y))
    return points


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def line_distance(px, py, points):
    return min(segment_distance(px, py, points[i], points[i + 1]) for i in range(len(points) - 1))


def speckles(random):
    dots = []
    for _ in range(70):
        x = 6.0 + random.next() * 30.0
        y = 8.0 + random.next() * 50.0
        if random.next() < clamp((38.0 - x) / 30.0):
            dots.append((x, y, 0.35 + random.next() * 0.5))
    return dots


def sparkle_strength(x, y, cx, cy):
    dx, dy = abs(x - cx), abs(y - cy)
    star = max(clamp(1.0 - dx / 1.1) * clamp(1.0 - dy / 7.0), clamp(1.0 - dy / 1.1) * clamp(1.0 - dx / 7.0))
    glow = clamp(1.0 - math.hypot(dx, dy) / 4.5) * 0.6
    return max(star, glow)


TOP = (30, 58, 138)
BOTTOM = (14, 165, 233)
RIM = (191, 219, 254)
LINE = (255, 255, 255)
GLOW = (125, 211, 252)
SPECKLE = (226, 232, 240)
SPARKLE = (253, 224, 71)


def sample(x, y, line, dots):
    """Colour and coverage of one sample point."""
    edge = rounded_square_distance(x, y, 2.0, 2.0, 60.0, 13.0)
    if edge > 0.0:
        return None
    colour = lerp(TOP, BOTTOM, clamp((y - 2.0) / 60.0))
    colour = lerp(colour, RIM, clamp(1.0 + edge / 1.6) * 0.8)  # a light rim
    if y < 22.0:
        colour = lerp(colour, (255, 255, 255), 0.10 * clamp((22.0 - y) / 20.0))
    for dx, dy, strength in dots:
        if math.hypot(x - dx, y - dy) < 0.9:
            colour = lerp(colour, SPECKLE, strength)
    distance = line_distance(x, y, line)
    colour = lerp(colour, GLOW, 0.5 * clamp(1.0 - (distance - 1.3) / 2.2))
    colour = lerp(colour, LINE, clamp(1.0 - (distance - 1.3) / 0.6))
    return lerp(colour, SPARKLE, sparkle_strength(x, y, 47.0, 16.0))


def render():
    random = Random(20240917)
    line = signal_points(random)
    dots = speckles(random)
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, line, dots)
                    if c is not None:
                        covered += 1
                        total = [t + v for t, v in zip(total, c)]
            if covered * 2 < SAMPLES * SAMPLES:
                row.append(None)  # transparent
            else:
                row.append(tuple(int(round(t / covered)) for t in total))
        pixels.append(row)
    return pixels


def median_cut(colours, count):
    """Up to `count` representative colours of a list of colours."""
    boxes = [colours]
    while len(boxes) < count:
        spans = [max(max(c[k] for c in box) - min(c[k] for c in box) for k in range(3)) for box in boxes]
        widest = max(range(len(boxes)), key=lambda i: spans[i])
        if spans[widest] == 0:
            break
        box = boxes.pop(widest)
        channel = max(range(3), key=lambda k: max(c[k] for c in box) - min(c[k] for c in box))
        box.sort(key=lambda c: c[channel])
        half = len(box) // 2
        boxes += [box[:half], box[half:]]
    return [tuple(sum(c[k] for c in box) // len(box) for k in range(3)) for box in boxes]


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def icon_bytes(pixels):
    opaque = [c for row in pixels for c in row if c is not None]
    palette = [(0, 0, 0)] + median_cut(opaque, 255)  # index 0: black under the mask
    palette += [(0, 0, 0)] * (256 - len(palette))
    lookup = {}
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0, SIZE * SIZE + SIZE * SIZE // 8, 0, 0, 0, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    indices = bytearray()
    mask = bytearray()
    for row in reversed(pixels):  # a DIB stores its bottom row first
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                indices.append(0)
                bits |= 1 << (SIZE - 1 - x)
            else:
                if c not in lookup:
                    lookup[c] = nearest(palette, c)
                indices.append(lookup[c])
        mask += bits.to_bytes(SIZE // 8, "big")
    image = header + table + bytes(indices) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    data = icon_bytes(render())
    with open(sys.argv[1], "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
