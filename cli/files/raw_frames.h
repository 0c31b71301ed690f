#pragma once

#include <cstdio>
#include <string>

// Reads headerless frames of a fixed byte size, one after another.
class RawFrameReader {
 public:
  RawFrameReader(const std::string& path, std::size_t frameBytes);  // throws IoError
  ~RawFrameReader();
  RawFrameReader(const RawFrameReader&) = delete;
  RawFrameReader& operator=(const RawFrameReader&) = delete;

  // Fills `frame` with the next whole frame; false at the end of the input.
  // Throws IoError on a read error; a trailing part frame is counted instead.
  bool next(void* frame);
  // Bytes after the last whole frame, known once next() has returned false.
  std::size_t leftoverBytes() const { return leftover_; }

 private:
  std::string path_;
  std::FILE* file_;
  std::size_t frameBytes_;
  std::size_t leftover_ = 0;
};
