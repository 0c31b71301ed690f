#!/usr/bin/env python3
"""vdhost as a user meets it: its one-line errors, and the module's output
through it, which must equal the native command line's byte for byte.

Run by CTest with the paths in the environment (see CMakeLists.txt); the
argument names the test class to run.
"""
import os
import shlex
import subprocess
import sys
import time
import unittest

ENV = os.environ

# Seconds a command may take, many times what any takes under Wine: a hang
# fails the test within minutes, and the error names the command.
TIME_LIMIT = 120
timed_out = []


def run_limited(command, check=False, **options):
    """Runs a command under timeout(1), which ends its whole process group.
    After one timed out, the later ones would wait as long: they are skipped."""
    if timed_out:
        raise unittest.SkipTest("an earlier command timed out")
    start = time.monotonic()
    result = subprocess.run(["timeout", "-k", "10", str(TIME_LIMIT), *command], **options)
    if time.monotonic() - start >= TIME_LIMIT:
        timed_out.append(command)
        raise AssertionError("timed out after %d s: %s" % (TIME_LIMIT, shlex.join(command)))
    if check:
        result.check_returncode()
    return result


def vdhost(*arguments):
    command = shlex.split(ENV["TAVIK_EMULATOR"]) + [ENV["TAVIK_VDHOST"], *arguments]
    return run_limited(command, capture_output=True)


def work_folder(name):
    folder = os.path.join(ENV["TAVIK_WORK"], name)
    os.makedirs(folder, exist_ok=True)
    return folder


class Random:
    """A fixed-seed generator, so every run filters the same frames."""

    def __init__(self, seed):
        self.state = seed

    def below(self, limit):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % limit


def scene_frames(width, height, count, seed):
    """Raw frames of a smooth scene with a moving disc and mild noise: flat
    areas for the spatial pass, small changes for the temporal pass, and bits
    24-31 set, which computed pixels clear and copied pixels keep."""
    random = Random(seed)
    frames = bytearray()
    for t in range(count):
        cx, cy, r = width * (0.3 + 0.08 * t), height * 0.5, min(width, height) * 0.25
        for y in range(height):
            for x in range(width):
                inside = (x - cx) ** 2 + (y - cy) ** 2 < r * r
                base = (200, 60, 40) if inside else (40 + 120 * x // width, 90, 60 + 100 * y // height)
                noisy = [max(0, min(255, c + random.below(11) - 5)) for c in base]
                frames += bytes((noisy[2], noisy[1], noisy[0], 0x80 | random.below(128)))
    return bytes(frames)


class VdhostErrors(unittest.TestCase):
    """Each failure: a nonzero exit and exactly one line on standard error."""

    def test_each_failure_is_one_line_and_a_nonzero_exit(self):
        folder = work_folder("errors")
        text_file = os.path.join(folder, "notes.txt")
        with open(text_file, "w") as f:
            f.write("not a module\n")
        frames = os.path.join(folder, "short.raw")
        with open(frames, "wb") as f:
            f.write(bytes(8 * 8 * 4 + 3))
        output = os.path.join(folder, "out.raw")
        if os.path.exists(output):
            os.remove(output)
        module = ENV["TAVIK_MODULE"]
        cases = [
            ("missing file", [os.path.join(folder, "absent.vdf"), "--info"], 1, "no such file"),
            ("not a module", [text_file, "--info"], 1, "is not a module that Windows can load"),
            ("no entry points", [ENV["TAVIK_PLAIN_LIBRARY"], "--info"], 1,
             "does not export VirtualdubFilterModuleInit2"),
            ("registration refused", [ENV["TAVIK_REFUSING_MODULE"], "--info"], 1,
             "refused to register its filter: vdhost refused it, its definition record has 80 bytes"),
            ("no module", [], 2, "usage: vdhost"),
            ("bad size", [module, "--raw", "8x0", frames, output], 2, "invalid size '8x0'"),
            ("bad pitch", [module, "--raw", "8x8", "--pitch", "30", frames, output], 2,
             "invalid --pitch 30"),
            ("unknown setting", [module, "--configure", "colour=1"], 2, "--configure: expected NAME=VALUE"),
            ("refused by the dialog", [module, "--configure", "intensity=0"], 1,
             "the dialog refused the settings: Spatial denoising intensity should be a floating "
             "point value grater then zero."),
            ("unreadable saved line", [module, "--script", "Config(1,1"], 2, "--script: expected"),
            ("saved line of other types", [module, "--script", "Config(1,1,30)"], 1,
             "script error: the filter's Config does not take (int, int, int)"),
            ("saved line of another filter", [module, "--script", "Config2(1)"], 1,
             "script error: the filter has no method 'Config2'"),
            ("unknown locale", [module, "--locale", "Nowhere_Land.1", "--save"], 1,
             "the C library has no locale 'Nowhere_Land.1'"),
            ("no threads", [module, "--raw", "8x8", "--threads", "0", frames, output], 2,
             "invalid --threads '0': expected a number from 1 to 64"),
            ("too many threads", [module, "--raw", "8x8", "--threads", "65", frames, output], 2,
             "invalid --threads '65'"),
            ("layout without frames", [module, "--top-down"], 2, "need --raw WxH"),
            ("part of a frame", [module, "--raw", "8x8", frames, output], 1,
             "ends with 3 bytes that are not a whole frame"),
            # The host's two frames fit in 32-bit memory, the filter's buffers
            # on top of them do not: the filter refuses to start.
            ("start refused", [module, "--raw", "10000x10000", frames, output], 1,
             "the filter refused to start for frames of 10000x10000"),
        ]
        for name, arguments, status, message in cases:
            with self.subTest(name):
                result = vdhost(*arguments)
                errors = result.stderr.decode("latin-1")
                self.assertEqual(result.returncode, status, errors)
                lines = errors.splitlines()
                self.assertTrue(lines, "no message")
                self.assertIn(message, lines[0])
                if status == 1:
                    self.assertEqual(len(lines), 1, errors)
                    self.assertTrue(lines[0].startswith("vdhost: "), lines[0])
                self.assertFalse(os.path.exists(output), "a failed run left its output")

    def test_info_names_the_filter_and_the_versions(self):
        result = vdhost(ENV["TAVIK_MODULE"], "--info")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode("latin-1").splitlines()
        self.assertEqual(lines[0], "name: Tavik Denoiser")
        self.assertEqual(lines[1], "description: Denoise video with an advanced algorithm.")
        self.assertTrue(lines[2].startswith("maker: "))
        self.assertEqual(lines[3:], ["instance size: 48", "interface version: 8", "compatible version: 4"])


def native_denoise(size, options, source, path):
    native = ENV.get("TAVIK_NATIVE_CLI", "")
    if not (native and os.access(native, os.X_OK)):
        raise AssertionError("configure with -DTAVIK_NATIVE_CLI=path/to/tavik-denoise")
    run_limited([native, "--raw", size, *options, source, path], check=True)
    with open(path, "rb") as f:
        return f.read()


def vdhost_denoise(size, arguments, source, path):
    result = vdhost(ENV["TAVIK_MODULE"], "--raw", size, *arguments, source, path)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode("latin-1"))
    with open(path, "rb") as f:
        return f.read()


class OutputIdentity(unittest.TestCase):
    """The module in vdhost, handed frames as the editor hands them, and the
    native command line give the same bytes, whatever the layout of the rows
    in memory, also through a copy of the instance, and on any number of
    threads (the default: one a processor)."""

    THREADS = [1, 3, 8]

    SETTINGS = [  # (vdhost's settings, the command line's options)
        ([], []),
        (["--configure", "preset=Hard,temporal=0,threshold=40,intensity=2.5"],
         ["--preset", "Hard", "--no-temporal", "--threshold", "40", "--intensity", "2.5"]),
        (["--configure", "preset=Careful,spatial=0,threshold=60"],
         ["--preset", "Careful", "--no-spatial", "--threshold", "60"]),
        (["--script", "Config(1,1,200,9.0)"], ["--threshold", "200", "--intensity", "9"]),
        (["--script", "Config(0,1,4000000000,0.3333333333333333)"],
         ["--no-temporal", "--threshold", "4000000000", "--intensity", "0.3333333333333333"]),
    ]

    def setUp(self):
        # CTest runs this again with TAVIK_KERNELS naming each vector kernel
        # set. The module takes its fastest set for a name it lacks (the 32-bit
        # build has no AVX-512 set), so there the sets meet across the builds;
        # a set the native build or processor lacks skips the run, saying why.
        self.folder = work_folder("identity" + ENV.get("TAVIK_KERNELS", ""))
        if ENV.get("TAVIK_KERNELS"):
            frame = os.path.join(self.folder, "probe.raw")
            with open(frame, "wb") as f:
                f.write(bytes(64))
            probe = run_limited([ENV.get("TAVIK_NATIVE_CLI", ""), "--raw", "4x4", "--overwrite", frame,
                                 frame + ".out"], capture_output=True)
            if probe.returncode != 0:
                raise unittest.SkipTest(probe.stderr.decode("latin-1").strip())

    def layouts(self, width):
        return [[], ["--pitch", str(4 * width + 20)], ["--negative-pitch"],
                ["--pitch", str(4 * width + 8), "--negative-pitch"], ["--copy"]]

    def test_same_bytes_as_the_native_command_line(self):
        folder = self.folder
        for width, height in [(61, 37), (96, 64), (33, 41), (20, 7)]:
            source = os.path.join(folder, "scene-%dx%d.raw" % (width, height))
            with open(source, "wb") as f:
                f.write(scene_frames(width, height, 4, width * height))
            size = "%dx%d" % (width, height)
            outputs = set()
            for number, (settings, options) in enumerate(self.SETTINGS):
                expected = native_denoise(size, options, source,
                                          os.path.join(folder, "native-%s-%d.raw" % (size, number)))
                outputs.add(expected)
                path = os.path.join(folder, "vdhost-%s-%d.raw" % (size, number))
                for layout in self.layouts(width):
                    with self.subTest(size=size, settings=settings, layout=layout):
                        self.assertTrue(vdhost_denoise(size, [*layout, *settings], source, path) == expected,
                                        "output differs from the native build's")
                for threads in self.THREADS:
                    with self.subTest(size=size, settings=settings, threads=threads):
                        arguments = ["--threads", str(threads), *settings]
                        self.assertTrue(vdhost_denoise(size, arguments, source, path) == expected,
                                        "output differs from the native build's")
                with self.subTest(size=size, settings=settings, layout="--top-down"):
                    # The row order matters: the picture handed over top row
                    # first comes out otherwise.
                    self.assertFalse(vdhost_denoise(size, ["--top-down", *settings], source, path) == expected,
                                     "the top row first gives the editor's output")
            with open(source, "rb") as f:
                outputs.add(f.read())
            # Otherwise the comparison would prove nothing about the settings.
            self.assertEqual(len(outputs), len(self.SETTINGS) + 1, "settings that change nothing")


class SavedSettings(unittest.TestCase):
    """What the editor saves for the filter, and that loading it again gives
    back exactly the settings, in any locale."""

    ADD_LINE = 'VirtualDub.video.filters.Add("Tavik Denoiser");'

    def saved(self, *arguments):
        result = vdhost(ENV["TAVIK_MODULE"], *arguments, "--save")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode("latin-1").splitlines()
        self.assertEqual(lines[0], self.ADD_LINE)
        self.assertEqual(len(lines), 2, lines)
        return lines[1]

    def test_saved_lines_load_back_to_the_same_settings(self):
        cases = [  # (vdhost's settings, the Config call saved)
            ([], "Config(1,1,30,4.00)"),
            (["--configure", "preset=Careful"], "Config(1,1,30,2.00)"),
            (["--configure", "preset=Medium Fast Motion,temporal=0"], "Config(0,1,30,20.00)"),
            (["--configure", "intensity=0.125,threshold=4294967295"], "Config(1,1,4294967295,0.125)"),
            (["--script", "Config(1,0,2147483648,1e-7)"], "Config(1,0,2147483648,1e-07)"),
            (["--script", "Config(0,1,0x80000000,123456.789)"], "Config(0,1,2147483648,123456.789)"),
            (["--script", "Config(1,1,030,0.1)"], "Config(1,1,24,0.10)"),
            (["--script", "Config(1,1,7,0.3333333333333333)"], "Config(1,1,7,0.3333333333333333)"),
        ]
        for settings, call in cases:
            with self.subTest(settings=settings):
                line = "VirtualDub.video.filters.instance[0].%s;" % call
                self.assertEqual(self.saved(*settings), line)
                self.assertEqual(self.saved("--script", line), line, "loading the line changes it")
                self.assertEqual(self.saved("--locale", "German_Germany.1252", "--script", line), line,
                                 "a decimal comma locale changes the line")

    def test_a_line_the_dialog_would_refuse_stops_the_script(self):
        """As the editor's interpreter does: the method reports the value
        through the host, and the job ends in error."""
        cases = [
            ("Config(2,1,30,4.0)", "(int, int, int, double)", "FCALL_OUT_OF_RANGE (24)"),
            ("Config(1,-1,30,4.0)", "(int, int, int, double)", "FCALL_OUT_OF_RANGE (24)"),
            ("Config(1,1,-1,4.0)", "(int, int, int, double)", "FCALL_OUT_OF_RANGE (24)"),
            ("Config(1,1,4294967296,4.0)", "(int, int, long, double)", "FCALL_OUT_OF_RANGE (24)"),
            ("Config(1,1,30,0)", "(int, int, int, int)", "FCALL_OUT_OF_RANGE (24)"),
            ("Config(1,1,30,-2.5)", "(int, int, int, double)", "FCALL_OUT_OF_RANGE (24)"),
        ]
        for call, types, error in cases:
            with self.subTest(call=call):
                # The line before is taken, this one stops the script: no save.
                result = vdhost(ENV["TAVIK_MODULE"], "--script", "Config(0,1,50,2.5)",
                                "--script", call, "--save")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode("latin-1").splitlines(), [
                    "vdhost: script error: the filter's Config%s stopped the script: %s" % (types, error)])

    def test_a_saved_job_renders_what_was_configured(self):
        folder = work_folder("saved")
        source = os.path.join(folder, "scene.raw")
        with open(source, "wb") as f:
            f.write(scene_frames(33, 41, 4, 7))
        line = self.saved("--configure", "preset=Hard,threshold=4000000000,intensity=0.0625")
        expected = native_denoise("33x41", ["--preset", "Hard", "--threshold", "4000000000",
                                            "--intensity", "0.0625"],
                                  source, os.path.join(folder, "native.raw"))
        self.assertTrue(vdhost_denoise("33x41", ["--script", line], source,
                                       os.path.join(folder, "vdhost.raw")) == expected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
