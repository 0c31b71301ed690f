/*
 * Reads fixed-size frames in sequence from a file or, for "-", from standard input, which the
 * destructor leaves open.
 */
#include "cli/files/raw_frames.h"

#include <cerrno>
#include <cstring>

#include "cli/errors.h"

RawFrameReader::RawFrameReader(const std::string& path, std::size_t frameBytes)
    : path_(path),
      file_(path == "-" ? stdin : std::fopen(path.c_str(), "rb")),
      frameBytes_(frameBytes) {
  if (file_ == nullptr) {
    throw IoError("cannot open input '" + path + "': " + std::strerror(errno));
  }
}

RawFrameReader::~RawFrameReader() {
  if (file_ != stdin) std::fclose(file_);
}

bool RawFrameReader::next(void* frame) {
  const std::size_t got = std::fread(frame, 1, frameBytes_, file_);
  if (std::ferror(file_)) {
    throw IoError("cannot read input '" + path_ + "': " + std::strerror(errno));
  }
  // With 100-byte frames, 250 bytes of input give two frames, then false with 50 left over.
  if (got == frameBytes_) return true;
  leftover_ = got;
  return false;
}
