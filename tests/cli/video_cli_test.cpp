// tavik-denoise on real video files, checked with FFmpeg's own tools: what it
// keeps, what it refuses, and that it never leaves a partial file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "cli/errors.h"
#include "cli/media/library_errors.h"
#include "cli/media/playback_check.h"
#include "tests/support/command_fixture.h"

namespace {

const std::string ffmpeg = "ffmpeg";
const std::string ffprobe = "ffprobe";
const std::vector<std::string> quiet = {"-hide_banner", "-loglevel", "error", "-y"};

// Waits until `happened` holds, or half a minute: a loaded machine can hold
// up a program that has already begun for seconds.
void waitUntil(const std::function<bool()>& happened) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!happened() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<std::string> ffmpegArguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), quiet.begin(), quiet.end());
  return arguments;
}

// Every fourth byte of a BGRX frame carries no colour.
std::string colourBytes(std::string frames) {
  for (std::size_t i = 3; i < frames.size(); i += 4) frames[i] = 0;
  return frames;
}

// Test clips, made with FFmpeg's generators when a test first asks for one,
// so that each test (a process of its own under CTest) makes only its own.
class Clips {
 public:
  static constexpr int width = 128;
  static constexpr int height = 96;
  static constexpr int frames = 25;

  static const Clips& get() {
    static const Clips clips;
    return clips;
  }
  std::string operator[](const std::string& name) const {
    const std::string file = folder_ + "/" + name;
    if (made_.insert(name).second) {
      const auto recipe = recipes_.find(name);
      if (recipe == recipes_.end() || !recipe->second(file)) {
        ADD_FAILURE() << "FFmpeg could not make the test clip " << name;
      }
    }
    return file;
  }

 private:
  using Recipe = std::function<bool(const std::string& file)>;
  std::string clip(const std::string& name) const { return (*this)[name]; }

  Clips() {
    char pattern[] = "/tmp/tavik-clips-XXXXXX";
    folder_ = mkdtemp(pattern);
    addRecipes();
  }
  ~Clips() { std::system(("rm -rf " + shellQuoted(folder_)).c_str()); }
  Clips(const Clips&) = delete;
  Clips& operator=(const Clips&) = delete;

  static bool make(const std::vector<std::string>& arguments) {
    const std::string line = timeLimited(commandLine(ffmpeg, ffmpegArguments(arguments)));
    const bool made = std::system((line + " </dev/null").c_str()) == 0;
    if (!made) ADD_FAILURE() << "failed or timed out: " << line;
    return made;
  }
  // FFmpeg's arguments, the clip's file last.
  void add(const std::string& name, const std::vector<std::string>& arguments) {
    recipes_[name] = [arguments](const std::string& file) {
      std::vector<std::string> all = arguments;
      all.push_back(file);
      return make(all);
    };
  }
  // A clip made from another's bytes.
  void derive(const std::string& name, const std::string& from,
              std::function<std::string(std::string)> change) {
    recipes_[name] = [this, from, change](const std::string& file) {
      writeFile(file, change(readFile(clip(from))));
      return true;
    };
  }
  void write(const std::string& name, const std::string& content) {
    recipes_[name] = [content](const std::string& file) {
      writeFile(file, content);
      return true;
    };
  }

  void addRecipes() {
    const std::vector<std::string> second = {"-f", "lavfi", "-i",
                                             "testsrc2=size=128x96:rate=25:duration=1"};
    const std::vector<std::string> short4 = {"-f", "lavfi", "-i",
                                             "testsrc2=size=128x96:rate=25:duration=0.4"};
    const auto from = [](std::vector<std::string> source, const std::vector<std::string>& rest) {
      source.insert(source.end(), rest.begin(), rest.end());
      return source;
    };
    const std::string noise = "noise=alls=20:allf=t+u:all_seed=7";
    const std::string hdr10 =
        "log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)"
        "WP(15635,16450)L(10000000,1):max-cll=1000,400:colorprim=bt2020:transfer=smpte2084:"
        "colormatrix=bt2020nc";
    write("font.ttf", "not much of a font");
    write("titles.srt", "1\n00:00:00,000 --> 00:00:00,500\nhello\n");
    write("long-titles.srt",
          "1\n00:00:00,000 --> 00:00:03,000\nhello\n\n2\n00:00:03,200 --> 00:00:03,600\nlater\n");
    write("chapters.txt",
          ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=200\ntitle=One\n"
          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=200\nEND=400\ntitle=Two\n");
    // Lossless noisy video (exact 8-bit RGB) with audio and subtitles.
    recipes_["noisy.mkv"] = [this, second, from, noise](const std::string& file) {
      return make(from(second, {"-f",       "lavfi",
                                "-i",       "sine=duration=1",
                                "-i",       clip("titles.srt"),
                                "-vf",      noise,
                                "-map",     "0",
                                "-map",     "1",
                                "-map",     "2",
                                "-c:v",     "ffv1",
                                "-pix_fmt", "bgr0",
                                "-c:a",     "flac",
                                "-c:s",     "srt",
                                file}));
    };
    add("clean.mkv", from(second, {"-c:v", "ffv1", "-pix_fmt", "bgr0"}));
    // Large enough for DNxHR.
    add("wide.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=256x144:rate=25:duration=0.2", "-c:v", "ffv1"});
    add("small.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-c:v", "ffv1"});
    recipes_["short.mkv"] = [this](const std::string& file) {
      return make({"-i", clip("clean.mkv"), "-frames:v", "10", "-c", "copy", file});
    };
    add("narrow-pixels.mkv", from(short4, {"-vf", "setsar=8/9", "-c:v", "ffv1"}));
    add("yuv444.mkv", from(second, {"-vf", noise, "-c:v", "ffv1", "-pix_fmt", "yuv444p"}));
    add("plain.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=30000/1001:duration=1", "-f", "lavfi",
         "-i", "sine=duration=1", "-vf", "setsar=4/3", "-c:v", "libx264", "-c:a", "aac"});
    add("tone.wav", {"-f", "lavfi", "-i", "sine=duration=1"});
    add("mpeg4.avi", from(second, {"-c:v", "mpeg4"}));
    add("checked.mkv", from(second, {"-vf", noise, "-c:v", "ffv1", "-level", "3", "-slicecrc", "1",
                                     "-pix_fmt", "bgr0"}));
    // A key frame a second, and a subtitle of three seconds from the start.
    recipes_["titled.mkv"] = [this](const std::string& file) {
      return make({"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=25:duration=4", "-i",
                   clip("long-titles.srt"), "-c:v", "libx264", "-g", "25", "-c:s", "srt", file});
    };
    // PCM audio, SubRip subtitles, a font and two chapters, as editors write them.
    recipes_["chapters.mkv"] = [this, short4, from](const std::string& file) {
      const std::vector<std::string> inputs = {"-f", "lavfi",
                                               "-i", "sine=duration=0.4",
                                               "-i", clip("titles.srt"),
                                               "-i", clip("chapters.txt")};
      return make(from(from(short4, inputs),
                       {"-map", "0", "-map", "1", "-map", "2", "-map_chapters", "3", "-c:v",
                        "libx264", "-c:a", "pcm_s16le", "-c:s", "srt", "-attach", clip("font.ttf"),
                        "-metadata:s:t", "mimetype=application/x-truetype-font", file}));
    };
    // An odd width and height, which 4:2:0 chroma cannot cover.
    add("odd.mkv", {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=25:duration=0.2", "-vf",
                    "scale=853:481,format=bgr0", "-c:v", "ffv1"});
    // HDR10 in 10-bit HEVC: the metadata travels in the bitstream only.
    add("hdr10.mp4",
        from(short4, {"-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", hdr10}));
    // MPEG-TS with one key frame: a seek by bytes lands past it.
    add("one-key.ts",
        from(short4, {"-f", "lavfi", "-i", "sine=duration=0.4", "-c:v", "libx264", "-c:a", "aac"}));
    add("prores.mov", from(short4, {"-c:v", "prores_ks", "-pix_fmt", "yuv422p10le"}));
    // Transparent at the left edge, opaque at the right.
    const std::string fade = "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='2*X'," + noise;
    add("alpha.mov", from(short4, {"-vf", fade, "-c:v", "png"}));
    add("alpha-prores.mov",
        from(short4, {"-vf", fade, "-c:v", "prores_ks", "-pix_fmt", "yuva444p10le"}));
    add("opaque.gif", short4);  // decoded with an alpha channel
    add("cover.jpg", {"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1"});
    add("cover.png", {"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1"});
    recipes_["cover.mp4"] = [this](const std::string& file) {
      return make({"-i", clip("plain.mp4"), "-i", clip("cover.jpg"), "-map", "0", "-map", "1", "-c",
                   "copy", "-disposition:v:1", "attached_pic", file});
    };
    recipes_["cover.mkv"] = [this](const std::string& file) {
      return make({"-i", clip("plain.mp4"), "-c", "copy", "-attach", clip("cover.png"),
                   "-metadata:s:t", "mimetype=image/png", file});
    };
    // MPEG-TS as broadcast records it: hours in, AC-3 audio.
    add("late.ts", from(short4, {"-f", "lavfi", "-i", "sine=duration=0.4:sample_rate=48000", "-c:v",
                                 "libx264", "-c:a", "ac3", "-output_ts_offset", "36000"}));
    add("interlaced.mpg", from(short4, {"-vf", "interlace=scan=tff", "-c:v", "mpeg2video", "-flags",
                                        "+ildct+ilme", "-top", "1"}));
    // Full HD 4:2:2 10-bit: in .mov, 10-bit H.264 of it is tagged AVC-Intra.
    add("prores1080.mov", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=0.04",
                           "-c:v", "prores_ks", "-pix_fmt", "yuv422p10le"});
    add("faststart.mp4", from(second, {"-c:v", "libx264", "-movflags", "+faststart"}));
    // Its index and the first bytes of its frames: a download cut short.
    derive("index-cut.mp4", "faststart.mp4",
           [](const std::string& mp4) { return mp4.substr(0, mp4.find("mdat") - 4 + 104); });
    // The index at the end, after more than a pipe's read-ahead of frames.
    add("index-last.mp4", from(second, {"-vf", noise, "-c:v", "libx264", "-crf", "0"}));
    derive("rotated.mp4", "plain.mp4", [](std::string mp4) { return withMatrix(mp4, quarter); });
    derive("mirrored.mp4", "plain.mp4", [](std::string mp4) { return withMatrix(mp4, mirror); });
    derive("tilted.mp4", "plain.mp4", [](std::string mp4) { return withMatrix(mp4, tilt); });
    derive("unknown-codec.avi", "mpeg4.avi", [](std::string codec) {
      replaceAll(codec, "FMP4", "QQQQ");  // a codec nobody has
      return codec;
    });
    derive("truncated.mkv", "checked.mkv",
           [](std::string file) { return file.substr(0, file.size() * 2 / 3); });
    derive("damaged.mkv", "checked.mkv", scrambled);
    recipes_["garbage.mp4"] = [](const std::string& file) {
      std::mt19937 random(3);
      std::string garbage(20000, '\0');
      for (char& b : garbage) b = static_cast<char>(random());
      writeFile(file, garbage);
      return true;
    };
  }

  static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
    }
  }

  // Display matrices as MP4 stores them, a b u c d v x y w in fixed point.
  static constexpr std::int32_t one = 0x10000;
  static constexpr std::int32_t cos45 = 46341;
  static constexpr std::int32_t quarter[9] = {0, one, 0, -one, 0, 0, 0, 0, 0x40000000};
  static constexpr std::int32_t mirror[9] = {-one, 0, 0, 0, one, 0, 0, 0, 0x40000000};
  static constexpr std::int32_t tilt[9] = {cos45, cos45, 0, -cos45, cos45, 0, 0, 0, 0x40000000};

  // The first track's matrix replaced: FFmpeg 5.1 has no option for it.
  static std::string withMatrix(std::string mp4, const std::int32_t (&matrix)[9]) {
    const std::string identity(
        "\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0@\0\0\0", 36);
    std::string bytes;
    for (const std::int32_t value : matrix) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF);
      }
    }
    const std::size_t at = mp4.find(identity, mp4.find("tkhd"));
    if (at != std::string::npos) mp4.replace(at, identity.size(), bytes);
    return mp4;
  }

  // Random bytes over the middle of the file, where the frames are.
  static std::string scrambled(std::string file) {
    std::mt19937 random(1);
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 3000; ++i) {
      file[i] = static_cast<char>(random());
    }
    return file;
  }

  std::string folder_;
  std::map<std::string, Recipe> recipes_;
  mutable std::set<std::string> made_;
};

class VideoCliTest : public CommandFixture {
 protected:
  const Clips& clips() const { return Clips::get(); }

  int denoise(const std::vector<std::string>& arguments) { return run(TAVIK_CLI, arguments); }

  // The decoded frames of a file as bgr0 bytes.
  std::string framesOf(const std::string& file) {
    const std::string raw = path("frames-" + std::to_string(frameDumps_++) + ".raw");
    mustRun(ffmpeg, ffmpegArguments({"-i", file, "-f", "rawvideo", "-pix_fmt", "bgr0", raw}));
    const std::string bytes = readFile(raw);
    std::remove(raw.c_str());
    return bytes;
  }

  // What the filter makes of the same frames, from the raw front end.
  std::string rawDenoised(const std::string& frames, const std::vector<std::string>& settings) {
    writeFile(path("in.raw"), frames);
    std::vector<std::string> arguments = {"--raw", "128x96", "--overwrite"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.insert(arguments.end(), {path("in.raw"), path("out.raw")});
    EXPECT_EQ(denoise(arguments), 0) << errors();
    const std::string bytes = readFile(path("out.raw"));
    std::remove(path("in.raw").c_str());
    std::remove(path("out.raw").c_str());
    return bytes;
  }

  // Lines "key=value" of ffprobe's description of the first video stream.
  std::string probeVideo(const std::string& file, const std::vector<std::string>& keys) {
    mustRun(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_streams", file});
    std::istringstream lines(output());
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
      const std::string key = line.substr(0, line.find('='));
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) found += line + "\n";
    }
    return found;
  }

  // The presentation times of the video frames, one a line; `key` names
  // FFmpeg's guess for files that store none.
  std::string frameTimes(const std::string& file, const std::string& key = "pts_time") {
    mustRun(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=" + key,
                      "-of", "default=noprint_wrappers=1", file});
    std::istringstream lines(output());
    std::string line;
    std::string times;
    while (std::getline(lines, line)) {
      if (line.rfind(key + "=", 0) == 0) times += line + "\n";
    }
    return times;
  }

  // Size and checksum of every packet of the streams, in order, unchanged.
  std::string packetChecksums(const std::string& file, const std::string& streams) {
    mustRun(ffmpeg,
            {"-v", "error", "-i", file, "-map", streams, "-c", "copy", "-f", "framemd5", "-"});
    std::istringstream lines(output());
    std::string line;
    std::string sums;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t size = line.rfind(',', line.rfind(',') - 1);
      sums += line.substr(0, line.find(',')) + line.substr(size) + "\n";  // stream, size, hash
    }
    return sums;
  }

  // tavik-denoise on `arguments`, its standard input and error on these
  // descriptors, with the default SIGPIPE that the tests themselves ignore.
  static pid_t spawn(const std::vector<std::string>& arguments, int input, int errors) {
    const pid_t child = fork();
    if (child != 0) return child;
    std::signal(SIGPIPE, SIG_DFL);
    const rlimit noCore = {0, 0};  // Ctrl-\ dumps core
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(input, STDIN_FILENO);
    dup2(errors, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(TAVIK_CLI)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TAVIK_CLI, argv.data());
    _exit(127);
  }

  // A run that reads the whole of `clip` as "-" from a pipe kept open, and so
  // waits for more until endHeld() closes it; started once its temporary
  // output (in the test's folder) is there.
  struct HeldRun {
    pid_t child;
    int feed;    // the pipe's end it reads from
    int errors;  // the pipe's end its standard error goes to
  };
  HeldRun startHeld(const std::string& clip, const std::string& output,
                    std::vector<std::string> options) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that ended early fails the write instead
    int feed[2];
    int errors[2];
    EXPECT_EQ(pipe2(feed, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errors, O_CLOEXEC), 0);
    options.insert(options.begin(), {"-", output});
    const HeldRun run = {spawn(options, feed[0], errors[1]), feed[1], errors[0]};
    close(feed[0]);
    close(errors[1]);
    const std::string bytes = readFile(clip);
    EXPECT_EQ(write(run.feed, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The name as its temporary file holds it: cut, where it is long, so that
    // ".NAME.partial-XXXXXX" fits the file system's 255 bytes.
    const std::string temporary = "." + output.substr(output.rfind('/') + 1).substr(0, 239);
    const auto working = [&] {
      const std::vector<std::string> names = folderContents();
      return std::any_of(names.begin(), names.end(),
                         [&](const std::string& name) { return name.rfind(temporary, 0) == 0; });
    };
    waitUntil(working);
    EXPECT_TRUE(working()) << "no temporary output appeared";
    return run;
  }
  // Ends the input, waits for the run to end: its status as waitpid gives it,
  // and what it said in `said`.
  static int endHeld(const HeldRun& run, std::string& said) {
    close(run.feed);
    char buffer[4096];
    for (ssize_t got; (got = read(run.errors, buffer, sizeof buffer)) > 0;)
      said.append(buffer, got);
    close(run.errors);
    int status = 0;
    waitpid(run.child, &status, 0);
    return status;
  }

 private:
  int frameDumps_ = 0;
};

TEST_F(VideoCliTest, BadInputGetsOneLineAndLeavesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
    std::string standardInput = "/dev/null";
  };
  const std::string out = path("out.mkv");
  const std::string shortClip = clips()["short.mkv"];
  const std::string clipFolder = shortClip.substr(0, shortClip.rfind('/'));
  writeFile(path("taken.mkv"), "someone's file");
  writeFile(path("clean.avi"), "another clean clip");
  const Case cases[] = {
      {{path("missing.mkv"), out}, 1, "cannot open input"},
      {{folder(), out}, 1, "Is a directory"},
      {{clips()["garbage.mp4"], out}, 1, "Invalid data found"},
      {{clips()["tone.wav"], out}, 1, "has no video stream"},
      {{clips()["unknown-codec.avi"], out}, 1, "unknown codec (tag QQQQ), which cannot be decoded"},
      {{clips()["damaged.mkv"], out}, 1, "is damaged near frame"},
      {{clips()["truncated.mkv"], out}, 1, "is damaged near frame"},
      {{clips()["index-cut.mp4"], out},
       1,
       "is damaged or cut short: none of its video frames can be read"},
      {{"-", out},
       1,
       "input '-' has its index after its frames, which standard input or a pipe cannot go back "
       "to: read the file itself, or move the index to the front (ffmpeg -i IN -c copy -movflags "
       "+faststart OUT)",
       clips()["index-last.mp4"]},
      {{clips()["noisy.mkv"], path("out.xyz")}, 2, "cannot tell the container"},
      {{clips()["noisy.mkv"], path("out.png")}, 2, "not one video file"},
      {{clips()["noisy.mkv"], "-"}, 2, "must be a file name"},
      {{clips()["noisy.mkv"], out, "--codec", "nosuch"}, 2, "no such encoder"},
      {{clips()["noisy.mkv"], out, "--codec", "flac"}, 2, "is not a video encoder"},
      {{clips()["noisy.mkv"], path("out.mp4"), "--lossless"}, 2, "--lossless needs .mkv or .avi"},
      {{clips()["noisy.mkv"], out, "--lossless", "--crf", "3"}, 2, "cannot be combined"},
      {{clips()["noisy.mkv"], out, "--codec", "mpeg4", "--crf", "20"}, 2, "has no CRF"},
      {{clips()["noisy.mkv"], out, "--crf", "-1"}, 2, "invalid --crf"},
      {{clips()["noisy.mkv"], out, "--threads", "0"},
       2,
       "invalid --threads '0': expected a number from 1 to 256"},
      {{clips()["noisy.mkv"], out, "--start", "1:75"}, 2, "invalid --start '1:75'"},
      {{clips()["noisy.mkv"], out, "--duration", "0"}, 2, "leaves no frame"},
      {{clips()["noisy.mkv"], out, "--frames", "0"}, 2, "invalid --frames '0'"},
      {{clips()["noisy.mkv"], out, "--start", "5"}, 1, "has no frame to denoise from --start on"},
      {{clips()["noisy.mkv"], out, "--jobs", "2"}, 2, "--jobs is for several inputs"},
      {{clips()["noisy.mkv"], out, "--preview", "5", "--codec", "mpeg4"},
       2,
       "--preview writes FFV1"},
      {{clips()["noisy.mkv"], out, "--start", "0.2", "--reference", clips()["clean.mkv"]},
       2,
       "--reference measures whole clips"},
      {{clips()["noisy.mkv"], out, "--compare", path("c.gif")}, 2, "ending in .png, .jpg or .jpeg"},
      {{clips()["noisy.mkv"], out, "--quiet=yes"}, 2, "option --quiet takes no value"},
      {{"--output-dir", folder(), clips()["noisy.mkv"], clips()["noisy.mkv"]},
       2,
       "two inputs are named 'noisy.mkv'"},
      {{"--output-dir", path("taken.mkv"), clips()["noisy.mkv"]}, 1, "is not a folder"},
      {{"--output-dir", path("taken.mkv/sub"), clips()["noisy.mkv"]}, 1, "is not a folder"},
      {{"--output-dir", path("made/for"), clips()["plain.mp4"], "--lossless"},
       2,
       "--lossless needs .mkv or .avi (--container mkv with --output-dir)"},
      {{"--output-dir", path("done"), clips()["clean.mkv"], path("clean.avi"), "--container",
        "mkv"},
       2,
       "clean.mkv' and '" + path("clean.avi") + "': both would be written to '" +
           path("done/clean.mkv") + "'"},
      {{"--output-dir", path("made/for"), clips()["noisy.mkv"], "--container", "xyz"},
       2,
       "cannot tell the container from output '" + path("made/for/noisy.xyz") + "'"},
      {{"--output-dir", folder(), clips()["noisy.mkv"], "--container", "../mkv"},
       2,
       "invalid --container '../mkv'"},
      {{clips()["noisy.mkv"], out, "--container", "mkv"}, 2, "--container is for --output-dir"},
      {{clips()["noisy.mkv"], "-out.mkv"}, 2, "put -- before the file names"},
      {{clips()["noisy.mkv"], path(std::string(252, 'n') + ".mkv")}, 1, "File name too long"},
      {{"--output-dir", folder(), "-"}, 2, "'-' has no name"},
      // Into the input's own folder: each output would be its input.
      {{"--output-dir", clipFolder, clips()["short.mkv"], "--overwrite"}, 2, "is the input"},
      {{"--output-dir", folder(), clips()["noisy.mkv"], "--compare", path("c.png")},
       2,
       "not for --output-dir"},
      {{clips()["noisy.mkv"], out, "--crf", "99"},
       2,
       "--crf 99 is out of range for libx264 (0 to 51)"},
      {{clips()["noisy.mkv"], out, "--crf", "1e9"}, 2, "out of range for libx264"},
      {{clips()["noisy.mkv"], out, "--codec", "libx265", "--crf", "60"},
       2,
       "out of range for libx265 (0 to 51)"},
      {{clips()["noisy.mkv"], out, "--codec", "libvpx-vp9", "--crf", "64"},
       2,
       "out of range for libvpx-vp9 (0 to 63)"},
      {{clips()["odd.mkv"], out, "--pix-fmt", "yuv420p"},
       2,
       "yuv420p cannot hold 853x481 video, whose chroma needs an even size: use --pix-fmt yuv444p"},
      {{clips()["noisy.mkv"], out, "--pix-fmt", "rgb24"},
       2,
       "--pix-fmt rgb24: libx264 takes yuv420p"},
      {{clips()["noisy.mkv"], out, "--pix-fmt", "nosuch"}, 2, "no such pixel format"},
      {{clips()["noisy.mkv"], out, "--encoder-preset", "fastest"},
       2,
       "--encoder-preset 'fastest' is not one of libx264's"},
      {{clips()["noisy.mkv"], out, "--codec", "mpeg4", "--encoder-preset", "fast"},
       2,
       "encoder mpeg4 has no speed preset"},
      {{clips()["noisy.mkv"], path("out.webm"), "--encoder-preset", "fastest", "--no-audio",
        "--no-subtitles"},
       2,
       "--encoder-preset 'fastest' is not one of libvpx-vp9's: expected best, good or realtime"},
      {{clips()["noisy.mkv"], out, "--codec", "libaom-av1", "--encoder-preset", "9"},
       2,
       "--encoder-preset '9' is not one of libaom-av1's: expected a whole number from 0 to 8"},
      {{clips()["noisy.mkv"], out, "--codec", "vvc"}, 2, "FFmpeg here has no encoder for vvc"},
      {{clips()["noisy.mkv"], out, "--codec", "mp3"}, 2, "--codec 'mp3' is not a video encoder"},
      {{clips()["short.mkv"], path("out.mov"), "--codec", "dnxhd"},
       2,
       "DNxHD has only a few fixed sizes and bit rates: add --encoder-options profile=dnxhr_hq"},
      {{clips()["short.mkv"], path("out.mov"), "--codec", "dnxhd", "--encoder-options",
        "profile=dnxhr_hq"},
       2,
       "dnxhd: Input dimensions too small, input must be at least 256x120"},
      {{clips()["short.mkv"], path("out.mov"), "--codec", "dnxhd", "--encoder-options",
        "profile=dnxhr_xq"},
       2,
       "invalid --encoder-options profile='dnxhr_xq' for dnxhd: expected dnxhd, dnxhr_444, "
       "dnxhr_hqx, dnxhr_hq, dnxhr_sq or dnxhr_lb"},
      {{clips()["noisy.mkv"], out, "--encoder-options", "g=50:nosuch=1"},
       2,
       "--encoder-options: libx264 has no option 'nosuch' (ffmpeg -h encoder=libx264 lists them)"},
      {{clips()["noisy.mkv"], out, "--encoder-options", "g=fifty"},
       2,
       "invalid --encoder-options g='fifty' for libx264: expected a whole number from"},
      {{clips()["noisy.mkv"], out, "--encoder-options", "crf=20"}, 2, "crf: use --crf N"},
      {{clips()["noisy.mkv"], out, "--encoder-options", "g"}, 2, "expected NAME=VALUE pairs"},
      {{clips()["noisy.mkv"], path("out.mp4"), "--preview", "3"},
       2,
       "the mp4 container cannot hold ffv1 video: --preview writes FFV1; give OUTPUT the "
       "extension .mkv"},
      {{clips()["noisy.mkv"], path("out.gif"), "--codec", "libx264", "--no-audio",
        "--no-subtitles"},
       2,
       "the gif container refuses these streams"},
      {{clips()["noisy.mkv"], out, "--compare-frame", "3"}, 2, "needs --compare"},
      {{clips()["tilted.mp4"], out, "--apply-rotation"},
       1,
       "--apply-rotation turns by quarter turns and mirrorings only, and input '" +
           clips()["tilted.mp4"] +
           "' is shown turned 45° clockwise: leave it out, and choose .mp4 or .mov to keep the "
           "rotation"},
      {{clips()["noisy.mkv"], path("out.ts"), "--codec", "ffv1"},
       2,
       "the mpegts container cannot hold ffv1 video: try --codec libx264, or choose .mkv"},
      {{clips()["plain.mp4"], path("out.m2ts"), "--audio-codec", "flac"},
       2,
       "the mpegts container cannot hold flac audio: try --audio-codec ac3"},
      {{clips()["noisy.mkv"], path("out.mp4")}, 2, "mp4 container cannot hold the input's"},
      {{clips()["noisy.mkv"], out, "--audio-codec", "nosuch"}, 2, "no such encoder"},
      {{clips()["noisy.mkv"], out, "--audio-codec", "libx264"}, 2, "is not an audio encoder"},
      {{clips()["noisy.mkv"], path("out.mp4"), "--audio-codec", "pcm_s16le"},
       2,
       "cannot hold pcm_s16le audio: try --audio-codec aac"},
      {{clips()["noisy.mkv"], out, "--audio-codec", "aac", "--no-audio"}, 2, "nothing to encode"},
      {{clips()["noisy.mkv"], out, "--audio-bitrate", "64k"}, 2, "needs --audio-codec"},
      {{clips()["noisy.mkv"], out, "--audio-codec", "aac", "--audio-bitrate", "64q"},
       2,
       "invalid --audio-bitrate '64q'"},
      {{clips()["noisy.mkv"], path("taken.mkv")}, 1, "already exists; add --overwrite"},
      {{clips()["noisy.mkv"], path("no/such/folder/out.mkv")}, 1, "cannot write output"},
      {{clips()["noisy.mkv"], out, "--compare", path("c.png"), "--compare-frame", "99"},
       1,
       "the input has only 25 frames"},
      // Held against the count the file declares, before the notice that work
      // on 10-bit input would give: one line.
      {{clips()["hdr10.mp4"], out, "--compare", path("c.png"), "--compare-frame", "10"},
       1,
       "--compare-frame 10: the input has only 10 frames"},
      {{clips()["hdr10.mp4"], out, "--frames", "4", "--compare", path("c.png"), "--compare-frame",
        "4"},
       1,
       "the input has only 4 frames"},
      {{clips()["noisy.mkv"], out, "--reference", clips()["small.mkv"]}, 1, "is 64x48"},
      {{clips()["prores1080.mov"], path("out.mov"), "--pix-fmt", "yuv422p10le", "--quiet"},
       1,
       "output '" + path("out.mov") + "' was written but does not play back"},
      {{clips()["noisy.mkv"], out, "--reference", clips()["short.mkv"]}, 1, "ends after 10 frames"},
      {{clips()["short.mkv"], out, "--reference", clips()["clean.mkv"]}, 1, "has more frames"},
  };
  const std::vector<std::string> before = folderContents();
  for (const Case& c : cases) {
    const std::string shown = commandLine("tavik-denoise", c.arguments);
    EXPECT_EQ(run(TAVIK_CLI, c.arguments, c.standardInput), c.status) << shown;
    EXPECT_NE(errors().find(c.message), std::string::npos) << shown << "\n-> " << errors();
    EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 1) << shown << "\n" << errors();
    EXPECT_EQ(folderContents(), before) << shown << " left a file";
  }
  EXPECT_EQ(readFile(path("taken.mkv")), "someone's file");
}

// The read-back on its own: the file opened again, read to its end and its
// first frame decoded. A damaged file, or one that holds fewer video packets
// than were written, is refused.
TEST_F(VideoCliTest, ReadBackRefusesVideoThatDoesNotPlay) {
  captureLibraryErrors();
  const std::int64_t written = Clips::frames;
  EXPECT_NO_THROW(checkPlayback("out.mkv", clips()["checked.mkv"], written, 0));
  const std::string refused =
      "output 'out.mkv' was written but does not play back, so it is not kept: ";
  const std::pair<std::string, std::string> cases[] = {
      {clips()["truncated.mkv"], "it is damaged: "},
      {clips()["checked.mkv"], "it holds 25 of the 26 video packets written"},
  };
  for (const auto& [clip, why] : cases) {
    try {
      checkPlayback("out.mkv", clip, written + 1, 0);
      ADD_FAILURE() << clip << " taken";
    } catch (const IoError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(refused + why, 0), 0u)
          << clip << ": " << error.what();
    }
  }
}

// Whatever the spelling, a file the run reads is never the one it writes.
TEST_F(VideoCliTest, OutputNeverReplacesAnInput) {
  const std::string original = readFile(clips()["short.mkv"]);
  writeFile(path("orig.mkv"), original);
  writeFile(path("clean.mkv"), original);
  ASSERT_EQ(symlink("orig.mkv", path("link.mkv").c_str()), 0);
  ASSERT_EQ(link(path("orig.mkv").c_str(), path("hard.mkv").c_str()), 0);
  ASSERT_EQ(link(path("orig.mkv").c_str(), path("hard.jpg").c_str()), 0);
  struct Case {
    std::string arguments;  // run in the test's folder
    std::string message;
  };
  const Case cases[] = {
      {"orig.mkv orig.mkv", "output 'orig.mkv' is the input"},
      {"orig.mkv ./orig.mkv", "is the input"},
      {"orig.mkv ../$(basename $PWD)/orig.mkv", "is the input"},
      {"orig.mkv link.mkv", "is the input"},
      {"link.mkv orig.mkv", "is the input"},
      {"orig.mkv hard.mkv", "is the input"},
      {"orig.mkv out.mkv --compare ./hard.jpg", "comparison picture './hard.jpg' is the input"},
      {"orig.mkv out.png --compare ./out.png", "is the output"},
      {"orig.mkv out.mkv --compare c.png --reference c.png", "is the reference"},
      {"orig.mkv clean.mkv --reference clean.mkv", "output 'clean.mkv' is the reference"},
      {"- orig.mkv < orig.mkv", "output 'orig.mkv' is the input '-' (standard input) itself"},
      {"- hard.mkv < link.mkv", "output 'hard.mkv' is the input '-' (standard input)"},
      {"- clean.mkv --reference clean.mkv < orig.mkv", "output 'clean.mkv' is the reference"},
  };
  const std::vector<std::string> before = folderContents();
  for (const Case& c : cases) {
    for (const char* overwrite : {"", " --overwrite"}) {
      // Inside the group the command's own redirections win over runShell's.
      const std::string line = "cd " + shellQuoted(folder()) + " && { " + shellQuoted(TAVIK_CLI) +
                               " " + c.arguments + overwrite + "; }";
      EXPECT_EQ(runShell(line), 2) << line;
      EXPECT_NE(errors().find(c.message), std::string::npos) << line << "\n-> " << errors();
      EXPECT_EQ(folderContents(), before) << line;
    }
  }
  EXPECT_TRUE(readFile(path("orig.mkv")) == original);
  EXPECT_TRUE(readFile(path("clean.mkv")) == original);
}

// OUTPUT as the user names it: after "--" a name may start with '-'; a name
// of the file system's 255 bytes is written whole (the temporary name is cut
// instead); a symbolic link stays a link and the file it names is replaced,
// or made; a file replaced keeps its permissions.
TEST_F(VideoCliTest, OutputIsWrittenUnderTheNameGiven) {
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t newFile = 0666 & ~mask;
  writeFile(path("-in.mkv"), readFile(clips()["short.mkv"]));
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  for (const auto& [name, mode] : {std::pair{"real/old.mkv", 0640}, {"kept.mkv", 0604}}) {
    writeFile(path(name), "old");
    ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
  }
  ASSERT_EQ(symlink("real/old.mkv", path("link.mkv").c_str()), 0);
  ASSERT_EQ(symlink("real/new.mkv", path("dangling.mkv").c_str()), 0);
  const std::string longest = std::string(251, 'n') + ".mkv";
  struct Case {
    std::string arguments;  // run in the test's folder
    std::string written;    // the file that holds the video then
    mode_t mode;
    std::string link;  // a link that must stay one
  };
  const Case cases[] = {
      {"--crf 20 -- -in.mkv -out.mkv", "-out.mkv", newFile, ""},
      {"-- -in.mkv " + longest, longest, newFile, ""},
      {"--overwrite -- -in.mkv link.mkv", "real/old.mkv", 0640, "link.mkv"},
      {"-- -in.mkv dangling.mkv", "real/new.mkv", newFile, "dangling.mkv"},
      {"--overwrite -- -in.mkv kept.mkv", "kept.mkv", 0604, ""},
  };
  for (const Case& c : cases) {
    const std::string line =
        "cd " + shellQuoted(folder()) + " && " + shellQuoted(TAVIK_CLI) + " " + c.arguments;
    ASSERT_EQ(runShell(line), 0) << line << "\n" << errors();
    EXPECT_EQ(probeVideo(path(c.written), {"codec_name"}), "codec_name=h264\n") << line;
    struct stat written {};
    ASSERT_EQ(stat(path(c.written).c_str(), &written), 0) << line;
    EXPECT_EQ(written.st_mode & 07777, c.mode) << line;
    struct stat link {};
    if (!c.link.empty()) {
      EXPECT_TRUE(lstat(path(c.link).c_str(), &link) == 0 && S_ISLNK(link.st_mode)) << line;
    }
  }
  for (const std::string& name : folderContents()) {
    EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
  }
}

// A range starts the filter afresh at its first frame, as a host that starts
// there: its frames equal the raw front end's on the same frames alone, and
// the output's timestamps begin at 0 when it has a start.
TEST_F(VideoCliTest, TimeRangeStartsTheFilterAtItsFirstFrame) {
  struct Case {
    std::vector<std::string> options;
    int first;  // the input's frame that comes out first
    int count;
    std::string firstTime;
  };
  const Case cases[] = {
      {{"--start", "0.4", "--frames", "10"}, 10, 10, "0.000000"},
      {{"--start=00:00.2", "--duration=0.4"}, 5, 10, "0.000000"},
      {{"--frames", "3"}, 0, 3, "0.000000"},
      {{"--start", "0.8", "--frames", "99"}, 20, 5, "0.000000"},
      {{"--preview", "4", "--start", "0.2"}, 5, 4, "0.000000"},
  };
  const std::size_t frameBytes = std::size_t{Clips::width} * Clips::height * 4;
  const std::string input = framesOf(clips()["noisy.mkv"]);
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {clips()["noisy.mkv"], path("part.mkv"), "--overwrite",
                                          "--lossless"};
    if (c.options[0] == "--preview") arguments.pop_back();  // it is lossless itself
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string shown = commandLine("tavik-denoise", arguments);
    ASSERT_EQ(denoise(arguments), 0) << shown << "\n" << errors();
    const std::string expected =
        rawDenoised(input.substr(c.first * frameBytes, c.count * frameBytes), {});
    EXPECT_TRUE(colourBytes(framesOf(path("part.mkv"))) == colourBytes(expected)) << shown;
    const std::string times = frameTimes(path("part.mkv"));
    EXPECT_EQ(times.substr(0, times.find('\n')), "pts_time=" + c.firstTime) << shown;
    // The audio is cut to the range as well.
    mustRun(ffprobe, {"-v", "error", "-select_streams", "a", "-show_entries", "packet=pts_time",
                      "-of", "csv=p=0", path("part.mkv")});
    EXPECT_LT(std::atof(output().c_str()), 0.05) << shown;
  }
  // The preview's picture, beside OUTPUT: the last of its frames.
  const std::string picture = framesOf(path("part.png"));
  ASSERT_EQ(picture.size(), 2 * frameBytes);
  const std::string last = framesOf(path("part.mkv")).substr(3 * frameBytes);
  const std::size_t rowBytes = Clips::width * 4;
  for (std::size_t row = 0; row < Clips::height; ++row) {
    EXPECT_TRUE(colourBytes(picture.substr((2 * row + 1) * rowBytes, rowBytes)) ==
                colourBytes(last.substr(row * rowBytes, rowBytes)))
        << "row " << row;
  }
  // A seek that misses the only key frame decodes from the start instead.
  ASSERT_EQ(denoise({clips()["one-key.ts"], path("from-ts.mkv"), "--overwrite", "--start", "0.2"}),
            0)
      << errors();
  const std::string times = frameTimes(path("from-ts.mkv"));
  EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 5) << times;
}

// A subtitle already on screen at --start is kept, from 0, with what is left
// of it: from a file, which is sought (to a key frame after the subtitle
// began) and read again for it, and from a pipe, read from its start.
TEST_F(VideoCliTest, SubtitleOnScreenAtTheStartIsKept) {
  struct Case {
    bool piped;
    std::string start;
    std::string subtitles;  // start and length of each, in seconds
  };
  const Case cases[] = {
      {false, "2.5", "0.000000,0.500000\n0.700000,0.400000\n"},
      {true, "2.5", "0.000000,0.500000\n0.700000,0.400000\n"},
      {false, "3.4", "0.000000,0.200000\n"},
      {false, "1", "0.000000,2.000000\n2.200000,0.400000\n"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> options = {path("out.mkv"), "--start", c.start, "--overwrite"};
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.begin(), c.piped ? "-" : clips()["titled.mkv"]);
    const std::string command = commandLine(TAVIK_CLI, arguments);
    const std::string line =
        c.piped ? "{ cat " + shellQuoted(clips()["titled.mkv"]) + " | " + command + "; }" : command;
    ASSERT_EQ(runShell(line), 0) << line << "\n" << errors();
    mustRun(ffprobe, {"-v", "error", "-select_streams", "s", "-show_entries",
                      "packet=pts_time,duration_time", "-of", "csv=p=0", path("out.mkv")});
    EXPECT_EQ(output(), c.subtitles) << line;
  }
}

// Several inputs into a folder, two at a time: each comes out as it would alone.
TEST_F(VideoCliTest, SeveralInputsIntoAFolder) {
  const std::vector<std::string> inputs = {clips()["noisy.mkv"], clips()["yuv444.mkv"],
                                           clips()["short.mkv"]};
  std::vector<std::string> arguments = {"--output-dir", path("done"), "--jobs=2", "--lossless"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(denoise(arguments), 0) << errors();
  for (const std::string& input : inputs) {
    const std::string name = input.substr(input.rfind('/') + 1);
    ASSERT_EQ(denoise({input, path(name), "--lossless"}), 0) << errors();
    EXPECT_TRUE(framesOf(path("done/" + name)) == framesOf(path(name))) << name;
  }
  // One that fails does not stop the others; the status says so.
  arguments = {"--output-dir", path("again"), clips()["garbage.mp4"], clips()["short.mkv"]};
  EXPECT_EQ(denoise(arguments), 1);
  EXPECT_NE(errors().find("garbage.mp4"), std::string::npos) << errors();
  EXPECT_TRUE(exists(path("again/short.mkv")));
  EXPECT_FALSE(exists(path("again/garbage.mp4")));
  // The folder is made with its parents; --container names the outputs' own.
  arguments = {"--output-dir", path("made/with/parents"), "--container",       ".mkv",
               "--lossless",   clips()["plain.mp4"],      clips()["mpeg4.avi"]};
  ASSERT_EQ(denoise(arguments), 0) << errors();
  for (const char* name : {"plain.mkv", "mpeg4.mkv"}) {
    EXPECT_EQ(probeVideo(path("made/with/parents/") + name, {"codec_name"}), "codec_name=ffv1\n");
  }
  // Folders made for outputs of which none was written are taken away.
  EXPECT_EQ(denoise({"--output-dir", path("never/made"), clips()["garbage.mp4"]}), 1);
  EXPECT_FALSE(exists(path("never")));
}

// The picture is upright and in shape as a player shows the video (pixels of
// 4:3 and of 8:9 stretched to square, then turned), in the format its name says.
TEST_F(VideoCliTest, ComparisonPictureIsUprightInTheNamedFormat) {
  struct Case {
    std::string input;
    std::string picture;
    std::string description;
  };
  const Case cases[] = {
      {"rotated.mp4", "pair.png", "codec_name=png\nwidth=192\nheight=171\n"},
      {"rotated.mp4", "pair.JPG", "codec_name=mjpeg\nwidth=192\nheight=171\n"},
      {"plain.mp4", "pair.png", "codec_name=png\nwidth=342\nheight=96\n"},
      {"narrow-pixels.mkv", "pair.png", "codec_name=png\nwidth=256\nheight=108\n"},
      {"noisy.mkv", "pair.jpeg", "codec_name=mjpeg\nwidth=256\nheight=96\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(denoise({clips()[c.input], path("out.mkv"), "--overwrite", "--compare",
                       path(c.picture), "--compare-frame", "2"}),
              0)
        << errors();
    EXPECT_EQ(probeVideo(path(c.picture), {"codec_name", "width", "height"}), c.description)
        << c.picture;
  }
}

// Past damage with --keep-going: each place in a line, the frames that decode
// written (a cut file gives those before the cut, denoised as a run of their
// own), and status 1 at the end.
TEST_F(VideoCliTest, KeepGoingWritesTheFramesThatDecode) {
  struct Case {
    std::string input;
    std::string report;
    int frames;
  };
  const Case cases[] = {
      {"truncated.mkv", "matroska,webm: File ended prematurely; going on", 16},
      {"damaged.mkv", "ffv1: slice CRC mismatch", Clips::frames},
  };
  const std::size_t frameBytes = std::size_t{Clips::width} * Clips::height * 4;
  for (const Case& c : cases) {
    EXPECT_EQ(denoise({clips()[c.input], path("kept.mkv"), "--keep-going", "--lossless",
                       "--overwrite", "--quiet"}),
              1)
        << c.input;
    EXPECT_NE(errors().find(c.report), std::string::npos) << errors();
    EXPECT_NE(errors().find("has 1 damaged place; the " + std::to_string(c.frames) +
                            " frames that decoded were denoised and written"),
              std::string::npos)
        << errors();
    EXPECT_EQ(framesOf(path("kept.mkv")).size(), c.frames * frameBytes) << c.input;
  }
  const std::string before = framesOf(clips()["checked.mkv"]).substr(0, 16 * frameBytes);
  ASSERT_EQ(denoise({clips()["truncated.mkv"], path("kept.mkv"), "--keep-going", "--lossless",
                     "--overwrite"}),
            1);
  EXPECT_TRUE(colourBytes(framesOf(path("kept.mkv"))) == colourBytes(rawDenoised(before, {})));
}

// A write that fails half-way (the disk is full) is reported and cleaned up.
TEST_F(VideoCliTest, FullDiskLeavesNothing) {
  const std::string disk = path("disk");
  mkdir(disk.c_str(), 0755);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  EXPECT_EQ(denoise({clips()["noisy.mkv"], disk + "/out.mkv", "--lossless"}), 1);
  EXPECT_NE(errors().find("No space left on device"), std::string::npos) << errors();
  EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 1) << errors();
  EXPECT_EQ(runShell("ls -A " + shellQuoted(disk)), 0);
  EXPECT_EQ(output(), "") << "left on the full disk";
  umount(disk.c_str());
}

// Decode, convert to BGRX and back, encode: with FFV1 the whole path is exact.
TEST_F(VideoCliTest, LosslessRoundTripIsExact) {
  const std::vector<std::string> settings = {"--preset", "Medium Slow Motion", "--no-spatial"};
  std::vector<std::string> arguments = {clips()["noisy.mkv"], path("out.mkv"), "--lossless"};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  ASSERT_EQ(denoise(arguments), 0) << errors();
  const std::string input = framesOf(clips()["noisy.mkv"]);
  const std::string expected = rawDenoised(input, settings);
  ASSERT_EQ(expected.size(), std::size_t{Clips::width} * Clips::height * 4 * Clips::frames);
  EXPECT_NE(colourBytes(expected), colourBytes(input));
  EXPECT_TRUE(colourBytes(framesOf(path("out.mkv"))) == colourBytes(expected));
}

// The stages overlap on threads of their own, and decoding, the conversions,
// the filter's bands and FFV1's slices use more: none of it changes a packet
// of any stream, nor its timestamps, from what one thread doing one step after
// another writes.
TEST_F(VideoCliTest, ThreadsChangeNoPacketOfTheOutput) {
  struct Case {
    std::string input;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {clips()["noisy.mkv"], {"--lossless"}},       // RGB, audio and subtitles
      {clips()["plain.mp4"], {"--codec", "ffv1"}},  // 4:2:0 there and back, AAC
      {clips()["chapters.mkv"], {"--codec", "ffv1", "--start", "0.1"}},  // PCM, from a seek
      {clips()["chapters.mkv"], {"--codec", "ffv1", "--start", "0.1", "--frames", "4"}},
      {clips()["plain.mp4"], {"--codec", "ffv1", "--duration", "0.3"}},
      {clips()["yuv444.mkv"], {"--codec", "ffv1", "--reference", clips()["clean.mkv"]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string serial;
    for (const std::vector<std::string>& threads :
         {std::vector<std::string>{"--threads", "1"}, {"--threads", "3"}, {}}) {
      std::vector<std::string> arguments = {c.input, path("out.mkv"), "--overwrite"};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.insert(arguments.end(), threads.begin(), threads.end());
      ASSERT_EQ(denoise(arguments), 0) << errors();
      const std::string printed = output();  // the PSNR line, where asked for
      mustRun(ffmpeg, {"-v", "error", "-i", path("out.mkv"), "-map", "0", "-c", "copy", "-f",
                       "framemd5", "-"});
      const std::string packets = printed + output();
      if (serial.empty()) {
        serial = packets;
      } else {
        EXPECT_TRUE(packets == serial) << (threads.empty() ? "default" : threads[1]) << " threads";
      }
    }
  }
}

TEST_F(VideoCliTest, AudioSubtitlesFrameCountAndTimestampsKept) {
  const std::string in = clips()["noisy.mkv"];
  ASSERT_EQ(denoise({in, path("out.mkv")}), 0) << errors();
  EXPECT_EQ(packetChecksums(path("out.mkv"), "0:a"), packetChecksums(in, "0:a"));
  EXPECT_EQ(packetChecksums(path("out.mkv"), "0:s"), packetChecksums(in, "0:s"));
  const std::string times = frameTimes(in);
  EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), Clips::frames);
  EXPECT_EQ(frameTimes(path("out.mkv")), times);
}

TEST_F(VideoCliTest, AspectRateAndRotationKept) {
  const std::string in = clips()["rotated.mp4"];
  ASSERT_EQ(denoise({in, path("out.mp4")}), 0) << errors();
  const std::vector<std::string> kept = {"sample_aspect_ratio", "r_frame_rate", "avg_frame_rate",
                                         "nb_frames", "rotation"};
  const std::string expected = probeVideo(in, kept);
  EXPECT_NE(expected.find("rotation=-90"), std::string::npos) << expected;
  EXPECT_NE(expected.find("sample_aspect_ratio=4:3"), std::string::npos) << expected;
  EXPECT_EQ(probeVideo(path("out.mp4"), kept), expected);
  EXPECT_EQ(frameTimes(path("out.mp4")), frameTimes(in));
  EXPECT_EQ(packetChecksums(path("out.mp4"), "0:a"), packetChecksums(in, "0:a"));
}

// The encoder by its own name or by the format's, its speed, and its own
// options by FFmpeg's names: each as x264 records it, or as ffprobe sees the stream.
TEST_F(VideoCliTest, EncoderDefaultsAndChoices) {
  struct Case {
    std::string input;
    std::string output;
    std::vector<std::string> options;
    std::string codec;
    std::string pixelFormat;
    std::string profile;                    // empty: not checked
    std::vector<std::string> x264Settings;  // what x264 records in the stream
  };
  const Case cases[] = {
      {"noisy.mkv", "out.mkv", {}, "h264", "yuv420p", "", {"crf=18.0"}},
      {"yuv444.mkv", "out.mkv", {}, "h264", "yuv444p", "", {"crf=18.0"}},
      {"noisy.mkv", "out.mkv", {"--crf", "23"}, "h264", "yuv420p", "", {"crf=23.0"}},
      {"noisy.mkv",
       "out.mkv",
       {"--crf=21", "--encoder-preset=veryfast"},
       "h264",
       "yuv420p",
       "",
       {"crf=21.0", "subme=2"}},
      {"noisy.mkv", "out.mkv", {"--codec", "mpeg4"}, "mpeg4", "yuv420p", "", {}},
      {"yuv444.mkv", "out.mkv", {"--lossless"}, "ffv1", "bgr0", "", {}},
      {"noisy.mkv", "out.mkv", {"--codec", "h264"}, "h264", "yuv420p", "", {"crf=18.0"}},
      {"plain.mp4", "out.mkv", {"--codec", "hevc"}, "hevc", "yuv420p", "Main", {}},
      {"plain.mp4", "out.mkv", {"--codec", "vp9"}, "vp9", "yuv420p", "", {}},
      {"plain.mp4",
       "out.mkv",
       {"--codec", "av1", "--encoder-preset", "12"},
       "av1",
       "yuv420p",
       "",
       {}},
      {"plain.mp4",
       "out.mkv",
       {"--codec", "libaom-av1", "--encoder-preset", "8", "--crf", "40"},
       "av1",
       "yuv420p",
       "",
       {}},
      {"noisy.mkv",
       "out.mkv",
       {"--encoder-options", "g=5:bf=0"},
       "h264",
       "yuv420p",
       "",
       {"keyint=5", "bframes=0", "crf=18.0"}},
      // A bit rate in place of the default CRF, which x264 would take first.
      {"noisy.mkv",
       "out.mkv",
       {"--encoder-options", "b=300k"},
       "h264",
       "yuv420p",
       "",
       {"rc=abr", "bitrate=300"}},
      {"noisy.mkv",
       "out.mkv",
       {"--encoder-options", "x264-params='keyint=7:bframes=1'", "--encoder-options=profile=high"},
       "h264",
       "yuv420p",
       "High",
       {"keyint=7", "bframes=1"}},
      {"wide.mkv",
       "out.mov",
       {"--codec", "dnxhd", "--encoder-options", "profile=dnxhr_hq"},
       "dnxhd",
       "yuv422p",
       "DNXHR HQ",
       {}},
      {"plain.mp4",
       "out.mov",
       {"--codec", "prores_ks", "--encoder-options", "profile=hq"},
       "prores",
       "yuv422p10le",
       "HQ",
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {clips()[c.input], path(c.output), "--overwrite"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string shown = commandLine("tavik-denoise", arguments);
    ASSERT_EQ(denoise(arguments), 0) << shown << "\n" << errors();
    EXPECT_EQ(probeVideo(path(c.output), {"codec_name", "pix_fmt"}),
              "codec_name=" + c.codec + "\npix_fmt=" + c.pixelFormat + "\n")
        << shown;
    if (!c.profile.empty()) {
      EXPECT_EQ(probeVideo(path(c.output), {"profile"}), "profile=" + c.profile + "\n") << shown;
    }
    const std::string written = readFile(path(c.output));
    for (const std::string& setting : c.x264Settings) {
      EXPECT_NE(written.find(" " + setting + " "), std::string::npos) << shown << ": " << setting;
    }
  }
}

// AVI keeps no presentation times: video with B-frames would start as many
// frames late as they delay it, so none are written there.
TEST_F(VideoCliTest, AviVideoStartsOnTime) {
  const std::string in = clips()["clean.mkv"];
  ASSERT_EQ(denoise({in, path("out.avi")}), 0) << errors();
  EXPECT_EQ(frameTimes(path("out.avi"), "best_effort_timestamp_time"),
            frameTimes(in, "best_effort_timestamp_time"));
}

// Audio and subtitles are copied where the container holds them, re-encoded
// or left out as asked; a container that cannot hold one names what would
// work; chapters stay.
TEST_F(VideoCliTest, StreamsAndChaptersFollowTheContainer) {
  struct Case {
    std::string input;
    std::string output;
    std::vector<std::string> options;
    int status;
    std::string streams;  // codec names in order, or the message
    int chapters;
  };
  const std::string aacOnly = "--audio-codec aac --no-subtitles";
  const Case cases[] = {
      {"chapters.mkv", "out.mkv", {}, 0, "h264,pcm_s16le,subrip,ttf", 2},
      {"chapters.mkv",
       "out.mp4",
       {},
       2,
       "the mp4 container cannot hold the input's pcm_s16le audio (stream 1): add --audio-codec "
       "aac or --no-audio, or choose .mkv",
       0},
      {"chapters.mkv",
       "out.mp4",
       {"--audio-codec", "aac"},
       2,
       "the mp4 container cannot hold the input's subrip subtitles (stream 2): add "
       "--no-subtitles, or choose .mkv",
       0},
      {"chapters.mkv",
       "out.mp4",
       {"--audio-codec", "aac", "--audio-bitrate", "64k", "--no-subtitles"},
       0,
       "h264,aac,bin_data",  // MP4 keeps chapters in a text track of their own
       2},
      {"chapters.mkv",
       "out.mxf",
       {"--no-subtitles"},
       2,
       "the mxf container refuses these streams: mxf: only 48khz is implemented",
       0},
      {"plain.mp4", "out.webm", {}, 0, "vp9,opus", 0},
      {"plain.mp4",
       "out.webm",
       {"--audio-codec", "copy"},
       2,
       "the webm container cannot hold the input's aac audio",
       0},
      {"plain.mp4", "out.mkv", {"--no-audio"}, 0, "h264", 0},
      {"plain.mp4",
       "out.gif",
       {},
       2,
       "the gif container cannot hold the input's aac audio (stream 1): add --no-audio",
       0},
      {"plain.mp4", "out.gif", {"--no-audio"}, 0, "gif", 0},
      {"plain.mp4", "out.ogv", {"--audio-codec", "vorbis"}, 0, "theora,vorbis", 0},
      {"plain.mp4", "out.mkv", {"--audio-codec", "mp3"}, 0, "h264,mp3", 0},
      {"late.ts", "out.ts", {}, 0, "h264,ac3", 0},
      {"plain.mp4", "out.ts", {}, 0, "h264,aac", 0},
      {"plain.mp4", "out.mts", {}, 0, "h264,aac", 0},
      {"late.ts", "out.m2ts", {}, 0, "h264,ac3", 0},
      {"plain.mp4", "out.m2ts", {}, 0, "h264,aac", 0},  // as private data, with a notice
      {"chapters.mkv",
       "out.m2ts",
       {"--no-subtitles"},
       2,
       "the mpegts container cannot hold the input's pcm_s16le audio (stream 1): add "
       "--audio-codec ac3 or --no-audio, or choose .mkv",
       0},
      {"chapters.mkv",
       "out.ts",
       {"--audio-codec", "mp2"},
       2,
       "the mpegts container cannot hold the input's subrip subtitles (stream 2)",
       0},
  };
  for (const Case& c : cases) {
    std::remove(path(c.output).c_str());
    std::vector<std::string> arguments = {clips()[c.input], path(c.output)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string shown = commandLine("tavik-denoise", arguments);
    ASSERT_EQ(denoise(arguments), c.status) << shown << "\n" << errors();
    if (c.status != 0) {
      EXPECT_NE(errors().find(c.streams), std::string::npos) << shown << "\n" << errors();
      EXPECT_FALSE(exists(path(c.output))) << shown;
      continue;
    }
    mustRun(ffprobe, {"-v", "error", "-show_entries", "stream=codec_name:chapter=id", "-of",
                      "csv=p=0", path(c.output)});
    std::istringstream lines(output());
    std::string line, streams;
    int chapters = 0;
    while (std::getline(lines, line)) {
      if (line.empty()) {
        streams.clear();  // those were an MPEG-TS program's; all the streams follow
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(line[0]))) {
        ++chapters;
      } else {
        streams += (streams.empty() ? "" : ",") + line;
      }
    }
    EXPECT_EQ(streams, c.streams) << shown;
    EXPECT_EQ(chapters, c.chapters) << shown;
  }
}

// Cover art is kept byte for byte where the container has a place for it
// (Matroska an attachment, MP4 its picture), and said to be left out elsewhere.
TEST_F(VideoCliTest, CoverArtKeptWhereTheContainerHasAPlace) {
  struct Case {
    std::string input;
    std::string output;
    std::string notice;  // empty: kept
  };
  const Case cases[] = {
      {"cover.mp4", "out.mkv", ""},
      {"cover.mp4", "out.mp4", ""},
      {"cover.mkv", "out.mkv", ""},
      {"cover.mkv", "out.mp4", ""},
      {"cover.mp4", "out.mov",
       "the mov container cannot hold the input's mjpeg cover art (stream 2)"},
      {"cover.mkv", "out.webm",
       "the webm container cannot hold the input's png cover art (stream 2)"},
  };
  for (const Case& c : cases) {
    const std::string in = clips()[c.input];
    const std::string out = path(c.output);
    const std::string shown = commandLine("tavik-denoise", {in, out});
    std::remove(out.c_str());
    ASSERT_EQ(denoise({in, out}), 0) << shown << "\n" << errors();
    EXPECT_EQ(errors().find(c.notice.empty() ? "note:" : c.notice) != std::string::npos,
              !c.notice.empty())
        << shown << "\n"
        << errors();
    mustRun(ffprobe, {"-v", "error", "-select_streams", "v", "-show_entries",
                      "stream_disposition=attached_pic", "-of", "csv=p=0", out});
    EXPECT_EQ(output(), c.notice.empty() ? "0\n1\n" : "0\n") << shown;
    if (c.notice.empty()) {
      EXPECT_EQ(packetChecksums(out, "0:v:1"), packetChecksums(in, "0:v:1")) << shown;
    }
  }
}

// Where the output's pixel format holds alpha, the input's passes the filter
// unchanged; where it cannot, a notice says what would keep it.
TEST_F(VideoCliTest, AlphaKeptWhereTheOutputHoldsIt) {
  struct Case {
    std::string input;
    std::string output;
    std::vector<std::string> options;
    std::string pixelFormat;
    int alphaError;      // the most an alpha value differs from the input's; -1: opaque
    std::string notice;  // empty: none about alpha
  };
  const Case cases[] = {
      {"alpha.mov", "out.mov", {"--codec", "png"}, "rgba", 0, ""},
      {"alpha.mov", "out.mkv", {"--lossless"}, "bgra", 0, ""},
      {"alpha.mov", "out.mkv", {"--codec", "ffv1"}, "bgra", 0, ""},
      // ProRes codes alpha with a loss of its own.
      {"alpha-prores.mov", "out.mov", {"--codec", "prores_ks"}, "yuva444p12le", 2, ""},
      {"alpha.mov",
       "out.mp4",
       {},
       "yuv420p",
       -1,
       "input '" + clips()["alpha.mov"] +
           "' has transparent pixels, which libx264 cannot hold: the output is opaque "
           "(--lossless into .mkv keeps them)"},
      {"alpha-prores.mov",
       "out.mov",
       {"--codec", "prores_ks", "--pix-fmt", "yuv444p10le"},
       "yuv444p12le",
       -1,
       "which yuv444p10le cannot hold: the output is opaque (--pix-fmt yuva444p10le keeps them)"},
      {"opaque.gif", "out.mp4", {}, "yuv420p", -1, ""},
  };
  // The alpha of each frame, 8 bits a pixel.
  const auto alphaOf = [this](const std::string& file) {
    mustRun(ffmpeg, ffmpegArguments({"-i", file, "-vf", "alphaextract", "-f", "rawvideo",
                                     "-pix_fmt", "gray", path("alpha.raw")}));
    return readFile(path("alpha.raw"));
  };
  for (const Case& c : cases) {
    const std::string in = clips()[c.input];
    std::vector<std::string> arguments = {in, path(c.output), "--overwrite"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string shown = commandLine("tavik-denoise", arguments);
    ASSERT_EQ(denoise(arguments), 0) << shown << "\n" << errors();
    EXPECT_EQ(errors().find(c.notice.empty() ? "transparent" : c.notice) != std::string::npos,
              !c.notice.empty())
        << shown << "\n"
        << errors();
    EXPECT_EQ(probeVideo(path(c.output), {"pix_fmt"}), "pix_fmt=" + c.pixelFormat + "\n") << shown;
    if (c.alphaError < 0) continue;
    const std::string expected = alphaOf(in);
    const std::string written = alphaOf(path(c.output));
    ASSERT_EQ(written.size(), expected.size()) << shown;
    int most = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
      most = std::max(most, std::abs(static_cast<std::uint8_t>(written[i]) -
                                     static_cast<std::uint8_t>(expected[i])));
    }
    EXPECT_LE(most, c.alphaError) << shown;
  }
  // The colours are the filter's, as for opaque frames.
  const std::string colours = framesOf(clips()["alpha.mov"]);
  ASSERT_EQ(denoise({clips()["alpha.mov"], path("exact.mkv"), "--lossless"}), 0) << errors();
  EXPECT_TRUE(colourBytes(framesOf(path("exact.mkv"))) == colourBytes(rawDenoised(colours, {})));
}

// The display matrix is kept where the container stores it, said to be lost
// where it cannot, and applied to the frames on --apply-rotation: their
// pixels are then those FFmpeg shows for the run without it.
TEST_F(VideoCliTest, RotationStoredOrAppliedOrNoticed) {
  struct Case {
    std::string input;
    std::string output;
    std::vector<std::string> options;
    std::string description;  // of the output's video, by ffprobe
    std::string notice;       // empty: none
  };
  const std::string asDecoded = "width=128\nheight=96\nsample_aspect_ratio=4:3\n";
  const std::string turned = "width=96\nheight=128\nsample_aspect_ratio=3:4\n";
  const std::string lost =
      "is shown turned 90° clockwise, which the matroska container cannot store, so the output "
      "plays as decoded: add --apply-rotation to turn the frames themselves, or choose .mp4 or "
      ".mov";
  const Case cases[] = {
      {"rotated.mp4", "out.mov", {}, asDecoded + "rotation=-90\n", ""},
      {"rotated.mp4", "out.mkv", {}, asDecoded, lost},
      {"rotated.mp4", "out.ts", {}, asDecoded, "which the mpegts container cannot store"},
      {"mirrored.mp4", "out.avi", {}, asDecoded, "is shown mirrored left to right, which the avi"},
      {"tilted.mp4",
       "out.mkv",
       {},
       asDecoded,
       "turned 45° clockwise, which the matroska container cannot store, so the output plays as "
       "decoded: choose .mp4 or .mov"},
      {"rotated.mp4", "out.mkv", {"--apply-rotation"}, turned, ""},
      {"rotated.mp4", "out.mov", {"--apply-rotation"}, turned, ""},
      {"mirrored.mp4", "out.mkv", {"--apply-rotation"}, asDecoded, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {clips()[c.input], path(c.output), "--overwrite"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string shown = commandLine("tavik-denoise", arguments);
    ASSERT_EQ(denoise(arguments), 0) << shown << "\n" << errors();
    EXPECT_EQ(errors().find(c.notice.empty() ? "note:" : c.notice) != std::string::npos,
              !c.notice.empty())
        << shown << "\n"
        << errors();
    EXPECT_EQ(probeVideo(path(c.output), {"width", "height", "sample_aspect_ratio", "rotation"}),
              c.description)
        << shown;
  }
  // FFmpeg turns the frames of a file that keeps the matrix as it shows them.
  for (const char* input : {"rotated.mp4", "mirrored.mp4"}) {
    for (const bool apply : {false, true}) {
      std::vector<std::string> arguments = {
          clips()[input], path(apply ? "applied.mov" : "kept.mov"), "--codec", "png", "--quiet"};
      if (apply) arguments.push_back("--apply-rotation");
      ASSERT_EQ(denoise(arguments), 0) << errors();
    }
    EXPECT_TRUE(framesOf(path("applied.mov")) == framesOf(path("kept.mov"))) << input;
    std::remove(path("applied.mov").c_str());
    std::remove(path("kept.mov").c_str());
  }
}

// The output starts at 0 however late the input does, every stream moved by
// as much, as FFmpeg moves them: no black lead-in, no hours of nothing.
TEST_F(VideoCliTest, OutputStartsAtZeroWithTheStreamsApartAsTheyWere) {
  const std::pair<std::string, std::string> cases[] = {
      {"late.ts", "out.mp4"},
      {"one-key.ts", "out.mp4"},  // 1.4 s in, as FFmpeg writes MPEG-TS
      {"late.ts", "out.mkv"},
  };
  // The first video and audio timestamps, in seconds, then the file's.
  const auto starts = [this](const std::string& file) {
    mustRun(ffprobe, {"-v", "error", "-show_entries", "format=start_time:stream=start_time", "-of",
                      "default=noprint_wrappers=1:nokey=1", file});
    std::istringstream lines(output());
    std::vector<double> times;
    double time = 0;
    while (lines >> time) times.push_back(time);
    // MPEG-TS lists its program's streams first.
    return std::vector<double>(times.end() - std::min<std::size_t>(times.size(), 3), times.end());
  };
  for (const auto& [input, name] : cases) {
    const std::string in = clips()[input];
    const std::string out = path(name);
    const std::string shown = commandLine("tavik-denoise", {in, out});
    ASSERT_EQ(denoise({in, out, "--overwrite"}), 0) << shown << "\n" << errors();
    const std::vector<double> before = starts(in);
    const std::vector<double> after = starts(out);
    ASSERT_EQ(before.size(), 3u) << shown;
    ASSERT_EQ(after.size(), 3u) << shown;
    EXPECT_NEAR(std::min(after[0], after[1]), 0.0, 0.001) << shown;
    EXPECT_NEAR(after[1] - after[0], before[1] - before[0], 0.002) << shown;
    mustRun(ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", out});
    EXPECT_LT(std::atof(output().c_str()), 0.5) << shown;
  }
}

// What the filter cannot keep (more than 8 bits a component, separate fields)
// is said once; the pixel format, colour tags, HDR metadata and field order
// are written as a player needs them.
TEST_F(VideoCliTest, OutputDescribesItsVideoAndNoticesSayWhatIsLost) {
  struct Case {
    std::string input;
    std::string output;
    std::vector<std::string> options;
    std::vector<std::string> description;  // lines of ffprobe's for the output's video stream
    std::string notice;                    // empty: none
  };
  const std::vector<std::string> hdr = {
      "color_space=bt2020nc", "color_transfer=smpte2084", "color_primaries=bt2020",
      "side_data_type=Mastering display metadata", "max_content=1000"};
  const auto with = [](std::vector<std::string> lines, const std::string& line) {
    lines.push_back(line);
    return lines;
  };
  const std::string deep = "has 10 bits per component and the filter works in 8";
  const Case cases[] = {
      {"hdr10.mp4", "out.mkv", {}, with(hdr, "pix_fmt=yuv420p"), deep},
      {"hdr10.mp4", "out.mp4", {}, with(hdr, "pix_fmt=yuv420p"), deep},
      {"hdr10.mp4",
       "out.mkv",
       {"--pix-fmt", "yuv420p10le"},
       with(hdr, "pix_fmt=yuv420p10le"),
       "yuv420p10le, with 8-bit precision"},
      {"prores.mov", "out.mov", {}, {"pix_fmt=yuv422p", "codec_tag_string=avc1"}, deep},
      {"interlaced.mpg", "out.mkv", {}, {"field_order=tt"}, "is interlaced (top field first)"},
      {"yuv444.mkv", "out.mkv", {}, {"pix_fmt=yuv444p", "field_order=progressive"}, ""},
      {"odd.mkv",
       "out.mp4",
       {},
       {"width=853", "pix_fmt=yuv444p"},
       "853x481 has an odd width, which yuv420p cannot hold: the output is yuv444p"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {clips()[c.input], path(c.output), "--overwrite"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string shown = commandLine("tavik-denoise", arguments);
    ASSERT_EQ(denoise(arguments), 0) << shown << "\n" << errors();
    // The notice, once, before the summary line.
    const std::size_t notes = c.notice.empty() ? 0 : 1;
    EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), notes + 1) << shown << errors();
    EXPECT_NE(errors().find(c.notice), std::string::npos) << shown << "\n" << errors();
    EXPECT_EQ(errors().find("tavik-denoise: note: ") != std::string::npos, notes == 1) << shown;
    mustRun(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_streams", path(c.output)});
    for (const std::string& line : c.description) {
      EXPECT_NE(output().find(line + "\n"), std::string::npos) << shown << ": " << line;
    }
  }
  // --quiet silences the notices and the encoders' own logs (x265 and SVT-AV1
  // write their own).
  for (const char* encoder : {"libx264", "libx265", "libsvtav1"}) {
    ASSERT_EQ(denoise({clips()["hdr10.mp4"], path("quiet.mkv"), "--quiet", "--overwrite", "--codec",
                       encoder}),
              0);
    EXPECT_EQ(errors(), "") << encoder;
  }
}

// The progress line only on a terminal, within its width (the terminal's,
// else COLUMNS), saying what it does once the frames are done and ending with
// the summary's size; the summary line for a log too; neither with --quiet.
TEST_F(VideoCliTest, ProgressOnATerminalAndASummaryLine) {
  struct Case {
    bool terminal;
    int columns;  // the terminal's; 0 tells none, and COLUMNS=50 counts
    bool quiet;
    bool progress;  // every figure
    bool summary;
  };
  const Case cases[] = {{true, 200, false, true, true},  {true, 80, false, false, true},
                        {true, 0, false, false, true},   {true, 24, false, false, true},
                        {true, 200, true, false, false}, {false, 0, false, false, true}};
  // Every field of each line, in order.
  const auto hasAll = [](const std::string& text, const std::vector<std::string>& fields) {
    std::size_t at = 0;
    for (const std::string& field : fields) {
      at = text.find(field, at);
      if (at == std::string::npos) return false;
    }
    return true;
  };
  // The time left while it works, none once done.
  const std::vector<std::string> progress = {"\rframe 1 of 25, ",
                                             " fps, ",
                                             " elapsed, ",
                                             " left, at 0:00 of video, ",
                                             "\rframe 25 of 25, ",
                                             " fps, 0:00 elapsed, at 0:00 of video, ",
                                             " kB, ",
                                             "x real time"};
  const std::vector<std::string> summary = {
      "tavik-denoise: wrote '" + path("out.mkv") + "': 25 frames (1.0 s of video) in ", " s, ",
      " fps, ", "x real time, ", " kB"};
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {clips()["noisy.mkv"], path("out.mkv"), "--overwrite"};
    if (c.quiet) arguments.push_back("--quiet");
    const std::string command = commandLine(TAVIK_CLI, arguments);
    const std::string shell = "stty cols " + std::to_string(c.columns) + "; COLUMNS=50 " + command;
    // script(1) gives the program a terminal and copies what it shows to stdout.
    ASSERT_EQ(c.terminal ? run("script", {"-qec", shell, "/dev/null"}) : runShell(command), 0)
        << errors();
    const std::string shown = output() + errors();
    const std::string trace = std::to_string(c.columns) + " columns:\n" + shown;
    EXPECT_EQ(hasAll(shown, progress), c.progress) << trace;
    EXPECT_EQ(hasAll(shown, summary), c.summary) << trace;
    // Each drawing of the line, one after a '\r'; the terminal turns '\n' into "\r\n".
    std::vector<std::string> lines;
    for (std::size_t at = shown.find("\rframe "); at != std::string::npos;
         at = shown.find("\rframe ", at + 1)) {
      lines.push_back(shown.substr(at + 1, shown.find('\033', at) - at - 1));
    }
    EXPECT_EQ(!lines.empty(), c.terminal && !c.quiet) << trace;
    if (lines.empty()) continue;
    const int width = c.columns != 0 ? c.columns : 50;
    for (const std::string& line : lines) {
      EXPECT_LT(static_cast<int>(line.size()), width) << line;
    }
    if (width >= 50) {
      EXPECT_NE(shown.find("\rframe 25 of 25, checking the written file"), std::string::npos)
          << trace;
    }
    if (c.progress) {
      const std::string size = shown.substr(shown.rfind(", ", shown.rfind(" kB")) + 2);
      EXPECT_NE(lines.back().find(", " + size.substr(0, size.find(" kB") + 3) + ", "),
                std::string::npos)
          << lines.back() << " against " << size;
    }
  }
}

// The user presses Ctrl-C or Ctrl-\\, the system stops the job, the terminal
// closes, a log reader goes away, while it works.
TEST_F(VideoCliTest, InterruptLeavesNothing) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    const HeldRun run = startHeld(clips()["noisy.mkv"], path("out.mkv"), {"--quiet"});
    kill(run.child, signal);
    std::string said;
    const int status = endHeld(run, said);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << " " << said;
    EXPECT_EQ(folderContents(), std::vector<std::string>()) << "signal " << signal;
  }
}

// The first notice goes to a log reader that is gone: the signal that ends
// the run leaves nothing either.
TEST_F(VideoCliTest, LostLogReaderLeavesNothing) {
  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  close(errors[0]);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t child = spawn({clips()["interlaced.mpg"], path("out.mkv")}, nothing, errors[1]);
  close(errors[1]);
  close(nothing);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(folderContents(), std::vector<std::string>());
}

// Past the file size limit (ulimit -f) a write fails as on a full disk.
TEST_F(VideoCliTest, FileSizeLimitIsAWriteError) {
  EXPECT_EQ(runShell("ulimit -f 64 && " +
                     commandLine(TAVIK_CLI, {clips()["noisy.mkv"], path("out.mkv"), "--lossless"})),
            1);
  EXPECT_EQ(errors(),
            "tavik-denoise: cannot write output '" + path("out.mkv") + "': File too large\n");
  EXPECT_EQ(folderContents(), std::vector<std::string>());
}

// A run killed outright leaves its temporary file, whatever its name was cut
// to: the next run into that folder says so, once; a run at work there is not
// taken for one.
TEST_F(VideoCliTest, PartialOutputOfAKilledRunIsNoticed) {
  for (const std::string& name : {std::string("busy.mkv"), std::string(251, 'b') + ".mkv"}) {
    const HeldRun busy = startHeld(clips()["noisy.mkv"], path(name), {"--quiet"});
    ASSERT_EQ(denoise({clips()["short.mkv"], path("one.mkv"), "--overwrite"}), 0) << errors();
    EXPECT_EQ(errors().find("note:"), std::string::npos) << errors();
    std::vector<std::string> names = folderContents();
    const auto partial = std::find_if(names.begin(), names.end(), [](const std::string& file) {
      return file.find(".partial-") != std::string::npos;
    });
    ASSERT_NE(partial, names.end());
    const std::string left = *partial;
    kill(busy.child, SIGKILL);
    std::string said;
    endHeld(busy, said);
    ASSERT_TRUE(exists(path(left)));
    ASSERT_EQ(denoise({clips()["short.mkv"], path("two.mkv"), "--compare", path("two.png"),
                       "--overwrite"}),
              0)
        << errors();
    EXPECT_EQ(errors().rfind("tavik-denoise: note: '" + folder() +
                                 "' holds a partial output left by a run that was killed: " + left +
                                 " (it can be removed)\n",
                             0),
              0u)
        << errors();
    EXPECT_EQ(std::count(errors().begin(), errors().end(), '\n'), 2) << errors();
    std::remove(path(left).c_str());
  }
}

// A file that appears under OUTPUT while the run works (the user's, another
// run's) is kept and the run fails, unless --overwrite: never replaced unseen.
TEST_F(VideoCliTest, OutputThatAppearsDuringTheRunIsKept) {
  struct Case {
    std::string newcomer;  // its content; empty for another run to OUTPUT
    std::string option;
    int status;
  };
  const Case cases[] = {
      {"precious", "--quiet", 1},
      {"", "--quiet", 1},
      {"precious", "--overwrite", 0},
  };
  const std::string out = path("out.mkv");
  for (const Case& c : cases) {
    std::remove(out.c_str());
    const HeldRun run = startHeld(clips()["noisy.mkv"], out, {c.option, "--lossless"});
    if (c.newcomer.empty()) {
      EXPECT_EQ(denoise({clips()["short.mkv"], out, "--quiet"}), 0) << errors();
    } else {
      writeFile(out, c.newcomer);
    }
    const std::string arrived = readFile(out);
    std::string said;
    const int status = endHeld(run, said);
    const std::string shown = c.newcomer + " " + c.option;
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << shown << "\n" << said;
    EXPECT_EQ(folderContents(), std::vector<std::string>{"out.mkv"}) << shown;
    if (c.status == 0) {
      EXPECT_EQ(framesOf(out).size(),
                std::size_t{Clips::width} * Clips::height * 4 * Clips::frames);
      continue;
    }
    EXPECT_EQ(said, "tavik-denoise: output '" + out +
                        "' appeared while this run wrote it: it is kept, and the denoised output "
                        "is not; add --overwrite to replace it\n");
    EXPECT_TRUE(readFile(out) == arrived) << shown;
  }
}

// A signal to the program reaches the job of each input: none leaves a file.
TEST_F(VideoCliTest, InterruptOfSeveralInputsLeavesNothing) {
  std::signal(SIGPIPE, SIG_IGN);
  // Named pipes kept open: each job has a whole clip and waits for more.
  const std::vector<std::string> feeds = {path("first.mkv"), path("second.mkv")};
  for (const std::string& feed : feeds) ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
  const std::string done = path("done");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(TAVIK_CLI, TAVIK_CLI, "--output-dir", done.c_str(), "--jobs", "2", "--quiet",
          feeds[0].c_str(), feeds[1].c_str(), nullptr);
    _exit(127);
  }
  const std::string clip = readFile(clips()["noisy.mkv"]);
  std::vector<int> writers;
  for (const std::string& feed : feeds) {
    writers.push_back(open(feed.c_str(), O_WRONLY));
    ASSERT_EQ(write(writers.back(), clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
  }
  const auto outputs = [&] {
    return runShell("ls -A " + shellQuoted(done)) == 0 ? output() : std::string("?");
  };
  const auto partials = [&] {
    const std::string names = outputs();
    return std::count(names.begin(), names.end(), '\n');
  };
  waitUntil([&] { return partials() >= 2; });
  EXPECT_EQ(partials(), 2) << outputs();
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // The jobs clean up as they end, just after the program.
  waitUntil([&] { return outputs().empty(); });
  EXPECT_EQ(outputs(), "");
  for (int writer : writers) close(writer);
}

// The picture holds frame N of the input on the left and of the output on the
// right; the PSNR figures agree with FFmpeg's psnr filter.
TEST_F(VideoCliTest, ComparisonPictureAndReferencePsnr) {
  const std::string noisy = clips()["noisy.mkv"];
  const std::string clean = clips()["clean.mkv"];
  ASSERT_EQ(denoise({noisy, path("out.mkv"), "--lossless", "--compare", path("pair.png"),
                     "--compare-frame", "12", "--reference", clean}),
            0)
      << errors();

  const std::string figures = output();
  const std::size_t frameBytes = std::size_t{Clips::width} * Clips::height * 4;
  const std::string inputFrame = framesOf(noisy).substr(12 * frameBytes, frameBytes);
  const std::string outputFrame = framesOf(path("out.mkv")).substr(12 * frameBytes, frameBytes);
  const std::string picture = framesOf(path("pair.png"));
  ASSERT_EQ(picture.size(), 2 * frameBytes);
  const std::size_t rowBytes = Clips::width * 4;
  std::string left, right;
  for (std::size_t row = 0; row < Clips::height; ++row) {
    left += picture.substr(2 * row * rowBytes, rowBytes);
    right += picture.substr((2 * row + 1) * rowBytes, rowBytes);
  }
  EXPECT_TRUE(colourBytes(left) == colourBytes(inputFrame));
  EXPECT_TRUE(colourBytes(right) == colourBytes(outputFrame));

  struct Measured {
    std::string file;
    double decibels;
  } measured[2] = {{noisy, 0}, {path("out.mkv"), 0}};
  ASSERT_EQ(std::sscanf(figures.c_str(), "PSNR against '%*[^']': input %lf dB, output %lf dB",
                        &measured[0].decibels, &measured[1].decibels),
            2)
      << figures;
  for (const Measured& m : measured) {
    mustRun(ffmpeg, {"-hide_banner", "-i", m.file, "-i", clean, "-lavfi",
                     "[0]format=gbrp[a];[1]format=gbrp[b];[a][b]psnr", "-f", "null", "-"});
    const std::size_t at = errors().find("average:");
    ASSERT_NE(at, std::string::npos) << errors();
    EXPECT_NEAR(std::atof(errors().c_str() + at + 8), m.decibels, 0.006) << m.file;
  }
  EXPECT_GT(measured[1].decibels, measured[0].decibels);
}

}  // namespace
