/*
 * Grows the pool only when every kept packet is taken.
 */
#include "cli/media/held_packets.h"

void HeldPackets::hold(AVPacket& packet) {
  if (held_ == packets_.size()) packets_.push_back(newPacket());
  av_packet_move_ref(packets_[held_++].get(), &packet);
}
