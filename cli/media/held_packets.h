// Packets of the other streams (audio, subtitles) that came with one decoded
// frame, held so that they reach the output just before it, in the order read.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/media/av_handles.h"

class HeldPackets {
 public:
  // Takes the packet's data; `packet` is left blank.
  void hold(AVPacket& packet);

  // Hands each packet to `use`, oldest first, and lets them go.
  template <class Use>
  void release(const Use& use) {
    for (std::size_t i = 0; i < held_; ++i) {
      use(*packets_[i]);
      av_packet_unref(packets_[i].get());
    }
    held_ = 0;
  }

 private:
  std::vector<PacketPtr> packets_;  // kept from frame to frame, so none is allocated anew
  std::size_t held_ = 0;
};
