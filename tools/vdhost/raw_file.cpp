/*
 * Reads and writes whole frames through a C stream and turns failures to open, read, write or
 * close into HostError. A file_ that is not null means the file was never finished with close, so
 * the destructor closes it and deletes it if it was being written.
 */
#include "tools/vdhost/raw_file.h"

#include <cerrno>
#include <cstring>

#include "tools/vdhost/host_error.h"

namespace {

// Reads errno, so it must run before another library call can change it.
std::string failure(const char* doing, const std::string& path) {
  return std::string("cannot ") + doing + " '" + path + "': " + std::strerror(errno);
}

}  // namespace

RawFile::RawFile(const std::string& path, const char* mode)
    : path_(path), file_(std::fopen(path.c_str(), mode)), writing_(mode[0] == 'w') {
  if (file_ == nullptr) throw HostError(failure("open", path));
}

RawFile::~RawFile() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  if (writing_) std::remove(path_.c_str());
}

bool RawFile::readFrame(std::uint8_t* frame, std::size_t bytes) {
  const std::size_t got = std::fread(frame, 1, bytes, file_);
  if (std::ferror(file_)) throw HostError(failure("read", path_));
  // With 16-byte frames, a 40-byte file gives two frames and then throws over the last 8 bytes.
  if (got == bytes) return true;
  if (got != 0) {
    throw HostError("input '" + path_ + "' ends with " + std::to_string(got) +
                    " bytes that are not a whole frame of " + std::to_string(bytes) + " bytes");
  }
  return false;
}

void RawFile::writeFrame(const std::uint8_t* frame, std::size_t bytes) {
  if (std::fwrite(frame, 1, bytes, file_) != bytes) throw HostError(failure("write", path_));
}

void RawFile::close() {
  // fclose writes out buffered data, so a full disk may show only here. The stream is gone even on
  // failure, hence file_ is cleared at once. The message is built before remove can change errno.
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) {
    const std::string message = failure("write", path_);
    if (writing_) std::remove(path_.c_str());
    throw HostError(message);
  }
}
