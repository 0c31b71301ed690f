// What becomes of the input's streams other than the main video, for each
// container: copied, re-encoded, kept as cover art or left out, with the
// notice or the usage error that says why.
#include "cli/media/stream_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/errors.h"
#include "cli/notices.h"

namespace {

// Runs planStream() over a table, one stream and one output name a row, and compares what comes
// back with the row. InputStream builds the stream in memory, containerFor() turns the output name
// into a container, and the two go to planStream() with the row's choices. An answer can come
// three ways: as the returned plan, as a thrown UsageError, or as text on standard error. The loop
// joins the last two into one message, so a row states its expected text without saying which way
// it arrives.
struct PlanCase {
  const char* what;
  AVMediaType type;
  AVCodecID codec;
  const char* output;  // its extension chooses the container
  StreamChoices choices;
  bool coverArt;
  StreamPlan::Carry carry;
  AVCodecID encodedAs;  // for `encode`
  const char* message;  // a part of the usage error, or of the notice; "" for none
};

// These are filled by position: the third member leaves audio out and the fourth subtitles, so a
// change in the order of StreamChoices would alter the rows without a compile error.
const StreamChoices asGiven{};
const StreamChoices noAudio{"", 0, true, false};
const StreamChoices noSubtitles{"", 0, false, true};
const StreamChoices mp3{"mp3", 0, false, false};

constexpr AVMediaType audio = AVMEDIA_TYPE_AUDIO;
constexpr AVMediaType subtitles = AVMEDIA_TYPE_SUBTITLE;
constexpr AVMediaType video = AVMEDIA_TYPE_VIDEO;
// Fills `encodedAs` in rows that do not expect `encode`; the loop never reads it there.
constexpr AVCodecID noCodec = AV_CODEC_ID_NONE;

// The stream, second in a file whose first is the video.
struct InputStream {
  OutputFormatPtr file{avformat_alloc_context()};
  // Points into `file`, which owns both streams, so it is valid only as long as this object lives.
  AVStream* stream = nullptr;

  // The video is added first so that the stream under test gets index 1, the number the expected
  // messages quote as "(stream 1)".
  explicit InputStream(const PlanCase& c) {
    avformat_new_stream(file.get(), nullptr)->codecpar->codec_type = video;
    stream = avformat_new_stream(file.get(), nullptr);
    stream->codecpar->codec_type = c.type;
    stream->codecpar->codec_id = c.codec;
    // Cover art is a video stream too: this flag is what tells it from the "a second video" row,
    // which is left out. The 16 bytes stand for the picture; their content is not set, so no test
    // may depend on it.
    if (c.coverArt) {
      stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
      av_new_packet(&stream->attached_pic, 16);
    }
  }
};

TEST(StreamPlan, CarriesEachStreamAsTheContainerCanHoldIt) {
  // `leave` is expected for several reasons: a refusal by UsageError (PCM into MP4), the user's
  // own choice (noAudio, silent), a loss told in a notice (a font into MP4), and streams dropped
  // without a word (a second video, data). The message column is what separates them, so a new
  // `leave` row needs the right one.
  const PlanCase cases[] = {
      {"AAC into MP4", audio, AV_CODEC_ID_AAC, "o.mp4", asGiven, false, StreamPlan::copy, noCodec,
       ""},
      {"PCM into MP4", audio, AV_CODEC_ID_PCM_S16LE, "o.mp4", asGiven, false, StreamPlan::leave,
       noCodec,
       "the mp4 container cannot hold the input's pcm_s16le audio (stream 1): add --audio-codec "
       "aac or --no-audio, or choose .mkv"},
      {"PCM left out of MP4", audio, AV_CODEC_ID_PCM_S16LE, "o.mp4", noAudio, false,
       StreamPlan::leave, noCodec, ""},
      {"AAC into WebM", audio, AV_CODEC_ID_AAC, "o.webm", asGiven, false, StreamPlan::encode,
       AV_CODEC_ID_OPUS, ""},
      {"AAC as MP3 into Matroska", audio, AV_CODEC_ID_AAC, "o.mkv", mp3, false, StreamPlan::encode,
       AV_CODEC_ID_MP3, ""},
      {"AC-3 into Blu-ray's MPEG-TS", audio, AV_CODEC_ID_AC3, "o.m2ts", asGiven, false,
       StreamPlan::copy, noCodec, ""},
      {"AAC into Blu-ray's MPEG-TS", audio, AV_CODEC_ID_AAC, "o.m2ts", asGiven, false,
       StreamPlan::copy, noCodec,
       ".m2ts has no stream type for the input's aac audio (stream 1): it is written as private "
       "data"},
      {"SubRip into Matroska", subtitles, AV_CODEC_ID_SUBRIP, "o.mkv", asGiven, false,
       StreamPlan::copy, noCodec, ""},
      {"SubRip into MP4", subtitles, AV_CODEC_ID_SUBRIP, "o.mp4", asGiven, false, StreamPlan::leave,
       noCodec,
       "the mp4 container cannot hold the input's subrip subtitles (stream 1): add "
       "--no-subtitles, or choose .mkv"},
      {"SubRip left out of MP4", subtitles, AV_CODEC_ID_SUBRIP, "o.mp4", noSubtitles, false,
       StreamPlan::leave, noCodec, ""},
      {"MP4's own subtitles", subtitles, AV_CODEC_ID_MOV_TEXT, "o.mp4", asGiven, false,
       StreamPlan::copy, noCodec, ""},
      {"a font into Matroska", AVMEDIA_TYPE_ATTACHMENT, AV_CODEC_ID_TTF, "o.mkv", asGiven, false,
       StreamPlan::copy, noCodec, ""},
      {"a font into MP4", AVMEDIA_TYPE_ATTACHMENT, AV_CODEC_ID_TTF, "o.mp4", asGiven, false,
       StreamPlan::leave, noCodec,
       "the mp4 container cannot hold attachments: the input's ttf attachment (stream 1) is left "
       "out (.mkv keeps it)"},
      {"cover art into MP4", video, AV_CODEC_ID_MJPEG, "o.mp4", asGiven, true, StreamPlan::cover,
       noCodec, ""},
      {"cover art into Matroska", video, AV_CODEC_ID_PNG, "o.mkv", asGiven, true, StreamPlan::cover,
       noCodec, ""},
      {"cover art into WebM", video, AV_CODEC_ID_MJPEG, "o.webm", asGiven, true, StreamPlan::leave,
       noCodec,
       "the webm container cannot hold the input's mjpeg cover art (stream 1): it is left out "
       "(.mkv and .mp4 keep it)"},
      {"a second video", video, AV_CODEC_ID_H264, "o.mkv", asGiven, false, StreamPlan::leave,
       noCodec, ""},
      {"data", AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, "o.mkv", asGiven, false, StreamPlan::leave,
       noCodec, ""},
  };
  // Some rows expect a notice, and those are read from standard error, so notices have to be on
  // before the first case.
  showNotices(true);
  for (const PlanCase& c : cases) {
    const InputStream input(c);
    const Container container = containerFor(c.output);
    std::string message;
    // Set afresh for each case: when planStream() throws, the assignment never happens and this
    // value stays. That is why rows expecting a usage error list `leave`.
    StreamPlan plan{StreamPlan::leave, nullptr};
    // GoogleTest allows one capture of standard error at a time, so each case has to end its own
    // before the next begins. Reading it after the catch block does that both for a returned plan
    // and for a UsageError.
    testing::internal::CaptureStderr();
    try {
      plan = planStream(*input.stream, c.choices, container);
    } catch (const UsageError& error) {
      message = error.what();
    }
    message += testing::internal::GetCapturedStderr();
    EXPECT_EQ(plan.carry, c.carry) << c.what;
    if (c.carry == StreamPlan::encode) {
      // An assertion, not an expectation, because the next line dereferences the encoder. The
      // codec id is compared and not the encoder's name, so any Opus encoder satisfies the WebM
      // row.
      ASSERT_NE(plan.encoder, nullptr) << c.what;
      EXPECT_EQ(plan.encoder->id, c.encodedAs) << c.what;
    }
    // Silence needs a check of its own: find("") succeeds in any text, so the search below would
    // let an unexpected notice pass.
    if (*c.message == '\0') {
      EXPECT_EQ(message, "") << c.what;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
}

}  // namespace
