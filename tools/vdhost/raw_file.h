// Raw frame files: headerless frames of a fixed byte size, one after another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A file opened for writing that is not closed successfully is removed, so a
// failed run leaves no partial output behind.
class RawFile {
 public:
  RawFile(const std::string& path, const char* mode);  // throws HostError
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  // The next whole frame; false at the end. Throws HostError on a read error
  // or when the file ends inside a frame.
  bool readFrame(std::uint8_t* frame, std::size_t bytes);
  void writeFrame(const std::uint8_t* frame, std::size_t bytes);  // throws HostError
  void close();                                                   // throws HostError

 private:
  std::string path_;
  std::FILE* file_;
  bool writing_;
};
