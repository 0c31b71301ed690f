#include "cli/media/lingering_subtitles.h"

#include <algorithm>
#include <vector>

#include "cli/media/library_errors.h"

namespace {

// Subtitles seldom stay a minute on screen; reading further back would cost
// a read of the whole file before a late start.
constexpr std::int64_t lookBack = 60 * std::int64_t{AV_TIME_BASE};

// Past the start by this much, no earlier subtitle comes: containers
// interleave by time, within a second or two.
constexpr std::int64_t interleaving = 2 * std::int64_t{AV_TIME_BASE};

std::vector<bool> subtitleStreams(const AVFormatContext& format) {
  std::vector<bool> subtitles(format.nb_streams);
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    subtitles[i] = format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  }
  return subtitles;
}

}  // namespace

void passEarlierSubtitles(const MediaInput& input, const TimeRange& range,
                          const std::function<void(AVPacket&)>& sink) {
  const std::vector<bool> subtitles = subtitleStreams(input.format());
  if (input.path() == "-" ||
      std::find(subtitles.begin(), subtitles.end(), true) == subtitles.end()) {
    return;
  }
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, input.path().c_str(), nullptr, nullptr) < 0) return;
  const InputFormatPtr again(opened);
  const std::int64_t from = range.start() - lookBack;
  if (from > fileStart(input)) avformat_seek_file(again.get(), -1, INT64_MIN, from, from, 0);
  const PacketPtr packet = newPacket();
  while (av_read_frame(again.get(), packet.get()) >= 0) {
    const auto index = static_cast<std::size_t>(packet->stream_index);
    const AVStream& stream = *again->streams[index];
    const std::int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (at != AV_NOPTS_VALUE &&
        av_rescale_q(at, stream.time_base, AV_TIME_BASE_Q) >= range.start() + interleaving) {
      break;
    }
    // Streams that the demuxer finds only as it reads (MPEG-TS) are passed over.
    if (index < subtitles.size() && subtitles[index] &&
        stream.codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      av_packet_rescale_ts(packet.get(), stream.time_base,
                           input.format().streams[index]->time_base);
      sink(*packet);
    }
    av_packet_unref(packet.get());
  }
  av_packet_unref(packet.get());
  takeLibraryError();  // this reading's, not the input's damage
}
