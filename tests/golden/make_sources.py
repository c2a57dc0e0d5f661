#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Makes the golden files' sources from the project's media: small crops of real pictures.

Run once, from the repository root, with vpxdec and ImageMagick's convert on the PATH:
    tests/golden/make_sources.py tests/golden
The sources, the coded files and their hashes are committed; this script only records how the
sources were made. It is not run by the tests.
"""
import subprocess
import sys
import tempfile
from pathlib import Path


def read_y4m_420(path):
    data = Path(path).read_bytes()
    end = data.index(b"\n")
    fields = data[:end].split()
    width = int(next(f[1:] for f in fields if f.startswith(b"W")))
    height = int(next(f[1:] for f in fields if f.startswith(b"H")))
    frame_size = width * height * 3 // 2
    frames, pos = [], end + 1
    while pos < len(data):
        pos = data.index(b"\n", pos) + 1
        frames.append(data[pos:pos + frame_size])
        pos += frame_size
    return width, height, frames


def crop_420(frame, width, height, x, y, w, h):
    """The planes of a crop at an even position and size: Y, U, V as lists of rows."""
    cw = width // 2
    luma = [frame[(y + r) * width + x:(y + r) * width + x + w] for r in range(h)]
    u0 = width * height
    v0 = u0 + cw * (height // 2)
    u = [frame[u0 + (y // 2 + r) * cw + x // 2:u0 + (y // 2 + r) * cw + x // 2 + w // 2]
         for r in range(h // 2)]
    v = [frame[v0 + (y // 2 + r) * cw + x // 2:v0 + (y // 2 + r) * cw + x // 2 + w // 2]
         for r in range(h // 2)]
    return luma, u, v


def packed_422(planes, h, order):
    """4:2:0 planes as packed 4:2:2 rows (each chroma row twice), YUY2 or UYVY order; an odd
    last row takes the last chroma row."""
    luma, u, v = planes
    out = bytearray()
    for r in range(h):
        c = min(r // 2, len(u) - 1)
        for i in range(len(u[c])):
            y0, y1 = luma[r][2 * i], luma[r][2 * i + 1]
            out += bytes((y0, u[c][i], y1, v[c][i]) if order == "yuy2" else (u[c][i], y0, v[c][i], y1))
    return bytes(out)


def rgb_to_yuy2(rgb, w, h):
    """Studio-range BT.601 in integers; any fixed conversion serves, this is only source data."""
    out = bytearray()
    for r in range(h):
        for i in range(0, w, 2):
            p = [rgb[(r * w + i + k) * 3:(r * w + i + k) * 3 + 3] for k in (0, 1)]
            ys = [(66 * R + 129 * G + 25 * B + 128 >> 8) + 16 for R, G, B in p]
            R, G, B = ((p[0][j] + p[1][j] + 1) // 2 for j in range(3))
            u = (-38 * R - 74 * G + 112 * B + 128 >> 8) + 128
            v = (112 * R - 94 * G - 18 * B + 128 >> 8) + 128
            out += bytes((ys[0], u, ys[1], v))
    return bytes(out)


def ppm_crop(jpg, w, h, x, y, tmp):
    out = Path(tmp) / "crop.ppm"
    subprocess.run(["convert", jpg, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                    f"ppm:{out}"], check=True)
    data = out.read_bytes()
    # P6\nW H\n255\n
    head_end = 0
    for _ in range(3):
        head_end = data.index(b"\n", head_end) + 1
    return data[:head_end], data[head_end:]


def main():
    target = Path(sys.argv[1])
    media = Path(__file__).resolve().parents[2] / "media"
    with tempfile.TemporaryDirectory() as tmp:
        clip = Path(tmp) / "launch.y4m"
        subprocess.run(["vpxdec", "-o", str(clip), str(media / "launch.webm")], check=True)
        width, height, frames = read_y4m_420(clip)

        # 4:2:0 through the tool: 66 frames, so that the key frame at 64 is in the file.
        w, h = 32, 18
        with open(target / "launch_420_32x18.y4m", "wb") as f:
            f.write(b"YUV4MPEG2 W32 H18 F24:1 Ip A1:1 C420jpeg\n")
            for frame in frames[100:166]:
                luma, u, v = crop_420(frame, width, height, 300, 150, w, h)
                f.write(b"FRAME\n" + b"".join(luma) + b"".join(u) + b"".join(v))

        # YUY2, key frames only.
        w, h = 64, 36
        (target / "launch_64x36.yuy2").write_bytes(b"".join(
            packed_422(crop_420(fr, width, height, 280, 140, w, h), h, "yuy2")
            for fr in frames[120:128]))

        # UYVY with an odd height, inter-frame coding and the trial.
        w, h = 30, 17
        (target / "launch_30x17.uyvy").write_bytes(b"".join(
            packed_422(crop_420(fr, width, height, 320, 160, w, h), h, "uyvy")
            for fr in frames[60:70]))

        # RGB24 from a photograph, an odd height, the crop moving: inter-frame coding.
        w, h = 38, 21
        pictures = []
        for k in range(4):
            head, pixels = ppm_crop(str(media / "sunset.jpg"), w, h, 2100 + 3 * k, 1300 + k, tmp)
            pictures.append(head + pixels)
        (target / "sunset_38x21.ppm").write_bytes(b"".join(pictures))

        # Frames large enough for the coder's threads (coded size above 64 KiB), in RIFF segments of
        # one frame each.
        w, h = 480, 270
        frames_422 = []
        for k in range(2):
            _, pixels = ppm_crop(str(media / "seeding.jpg"), w, h, 2600 + 7 * k, 2300, tmp)
            frames_422.append(rgb_to_yuy2(pixels, w, h))
        (target / "seeding_480x270.yuy2").write_bytes(b"".join(frames_422))


if __name__ == "__main__":
    main()
