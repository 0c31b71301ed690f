#!/usr/bin/env python3
"""The module in AviSynth+, a host nobody here wrote, through avsrunner under
Wine: its frames equal the native command line's, in order and after jumps,
and every value its Config refuses stops the script with AviSynth+'s error.

Skipped (exit status 77) where AviSynth+ is not at hand: TAVIK_AVISYNTH_DIR
names its folder (AviSynth.dll, VDubFilter.dll and the GCC runtime DLLs).
"""
import os
import shlex
import sys
import unittest

from vdhost_test import ENV, native_denoise, run_limited, scene_frames, work_folder

SKIPPED = 77
FRAMES = 6


def wine_path(path):
    """Wine's drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def avsrunner(size, script, source, output, preroll=0, frames=None):
    host = ENV["TAVIK_AVISYNTH_DIR"]
    command = shlex.split(ENV["TAVIK_EMULATOR"]) + [
        ENV["TAVIK_AVSRUNNER"], "--host", wine_path(host), "--module", wine_path(ENV["TAVIK_MODULE"]),
        "--raw", size, "--preroll", str(preroll), "--script", script, source, output]
    if frames is not None:
        command[-2:-2] = ["--frames", ",".join(map(str, frames))]
    # The runner, AviSynth+ and VDubFilter share the host's C++ runtime DLLs.
    environment = dict(os.environ, WINEPATH=wine_path(host))
    return run_limited(command, capture_output=True, env=environment)


def colour(frames):
    """The colour bytes: the fourth byte of a pixel is no colour."""
    return bytes(b for i, b in enumerate(frames) if i % 4 != 3)


def runs(order, preroll):
    """VDubFilter's runs for frames asked for in this order: a frame that is
    not the one after the last starts afresh `preroll` frames before it
    (fewer near the start). Each run: (first frame run, frames asked)."""
    result = []
    for n in order:
        if result and result[-1][1][-1] + 1 == n:
            result[-1][1].append(n)
        else:
            result.append((max(0, n - preroll), [n]))
    return result


class AviSynthHost(unittest.TestCase):
    # (the function's arguments after the clip, the command line's options)
    SETTINGS = [
        ("", []),
        (", 1, 0, 2147483647, 20.0", ["--no-spatial", "--threshold", "2147483647", "--intensity", "20"]),
        (", 0, 1, 0, 0.125", ["--no-temporal", "--threshold", "0", "--intensity", "0.125"]),
        (", 1, 1, 50, 2.5", ["--threshold", "50", "--intensity", "2.5"]),
        (", 0, 0, 30, 4.0", ["--no-temporal", "--no-spatial"]),
    ]
    SIZES = [(61, 37), (33, 21), (20, 7)]
    # (order, preroll): every setting in order and with jumps; the other
    # orders with the defaults.
    ORDERS = [(list(range(FRAMES)), 0), ([5, 2, 3, 0, 4, 1], 3)]
    MORE_ORDERS = [([5, 2, 3, 0, 4, 1], 0), ([3, 4, 5, 0, 1, 2], 3)]

    def cases(self):
        for arguments, options in self.SETTINGS:
            for order, preroll in self.ORDERS + (self.MORE_ORDERS if not arguments else []):
                yield arguments, options, order, preroll

    def expected(self, folder, size, options, source, order, preroll):
        """The command line's frames for each run, from a fresh start."""
        frame_bytes = size[0] * size[1] * 4
        with open(source, "rb") as f:
            frames = f.read()
        picked = bytearray()
        for first, asked in runs(order, preroll):
            part = os.path.join(folder, "part.raw")
            with open(part, "wb") as f:
                f.write(frames[first * frame_bytes:(asked[-1] + 1) * frame_bytes])
            output = native_denoise("%dx%d" % size, options, part, os.path.join(folder, "native.raw"))
            for n in asked:
                picked += output[(n - first) * frame_bytes:(n - first + 1) * frame_bytes]
        return bytes(picked)

    def test_frames_equal_the_native_command_line(self):
        folder = work_folder("avisynth")
        for size in self.SIZES:
            source = os.path.join(folder, "scene-%dx%d.raw" % size)
            with open(source, "wb") as f:
                f.write(scene_frames(size[0], size[1], FRAMES, size[0] * size[1]))
            for arguments, options, order, preroll in self.cases():
                with self.subTest(size=size, arguments=arguments, order=order, preroll=preroll):
                    output = os.path.join(folder, "avisynth.raw")
                    result = avsrunner("%dx%d" % size, "TavikDenoise(source%s)" % arguments, source,
                                       output, preroll, order)
                    self.assertEqual(result.returncode, 0, result.stderr.decode("latin-1"))
                    with open(output, "rb") as f:
                        frames = f.read()
                    expected = self.expected(folder, size, options, source, order, preroll)
                    self.assertTrue(colour(frames) == colour(expected),
                                    "AviSynth+'s frames differ from the native build's")

    def test_a_refused_value_stops_the_script(self):
        folder = work_folder("avisynth")
        source = os.path.join(folder, "small.raw")
        with open(source, "wb") as f:
            f.write(scene_frames(20, 7, 2, 3))
        output = os.path.join(folder, "refused.raw")
        for arguments in ["2, 1, 30, 4.0", "1, -1, 30, 4.0", "1, 1, -1, 4.0", "1, 1, 30, 0.0",
                          "1, 1, 30, -2.5", "1, 1, 30, 0"]:
            with self.subTest(arguments=arguments):
                if os.path.exists(output):
                    os.remove(output)
                result = avsrunner("20x7", "TavikDenoise(source, %s)" % arguments, source, output)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode("latin-1").splitlines(),
                                 ["avsrunner: VirtualdubFilterProxy: FCALL_OUT_OF_RANGE"])
                self.assertFalse(os.path.exists(output), "a failed script left its output")


if __name__ == "__main__":
    host = ENV.get("TAVIK_AVISYNTH_DIR", "")
    if not ENV.get("TAVIK_AVSRUNNER") or not os.path.isfile(os.path.join(host, "VDubFilter.dll")):
        print("skipped: no AviSynth+ in '%s' (set TAVIK_AVISYNTH_DIR to its folder)" % host)
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
