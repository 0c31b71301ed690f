#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "cli/errors.h"
#include "cli/interrupt_cleanup.h"
#include "cli/output_path.h"

namespace {

// How much is written before it is sent on to the disk.
constexpr std::int64_t writeBehindBytes = std::int64_t{8} << 20;

std::string failure(const std::string& path) {
  return "cannot write output '" + path + "': " + std::strerror(errno);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool overwrite) : path_(path) {
  if (path == "-") {
    file_ = stdout;
    return;
  }
  // A symbolic link stays as it is: the file it names is written.
  const std::optional<std::string> target = followLinks(path);
  if (!target) throw IoError(failure(path));
  target_ = *target;
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISREG(existing.st_mode) && !overwrite) {
    throw IoError("output '" + path + "' already exists; add --overwrite to replace it");
  }
  // A device or pipe (/dev/null, a FIFO) is written in place: renaming a
  // temporary file over it would replace the device itself.
  if (exists && !S_ISREG(existing.st_mode)) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw IoError(failure(path));
    return;
  }
  // A file replaced keeps its permissions; a new one gets those a new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  mode_ = exists ? existing.st_mode & 0777 : 0666 & ~mask;
  const std::string pattern = partialPattern(target_, path);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = mkstemp(buffer.data());
  if (descriptor < 0) throw IoError(failure(path));
  temporaryPath_ = buffer.data();
  removeOnInterrupt(temporaryPath_.c_str());
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    const std::string message = failure(path);
    close(descriptor);
    std::remove(temporaryPath_.c_str());
    throw IoError(message);
  }
}

OutputFile::~OutputFile() {
  if (synced_.valid()) synced_.wait();
  if (temporaryPath_.empty()) {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    return;
  }
  if (file_ != nullptr) std::fclose(file_);
  std::remove(temporaryPath_.c_str());
  forgetOnInterrupt(temporaryPath_.c_str());
}

void OutputFile::write(const void* data, std::size_t bytes) {
  if (std::fwrite(data, 1, bytes, file_) != bytes) throw IoError(failure(path_));
  position_ += static_cast<std::int64_t>(bytes);
  end_ = std::max(end_, position_);
  if (!temporaryPath_.empty() && end_ - writtenBack_ >= writeBehindBytes) writeBehind();
}

// The bytes so far on their way to the disk while work goes on, so that the
// commit's fsync has little left to wait for.
void OutputFile::writeBehind() {
  if (std::fflush(file_) != 0) throw IoError(failure(path_));
  sync_file_range(fileno(file_), writtenBack_, end_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
  writtenBack_ = end_;
}

void OutputFile::commit() {
  settle();
  if (temporaryPath_.empty()) return;
  const int syncError = synced_.get();
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (syncError != 0) errno = syncError;
  if (syncError != 0 || closed != 0) throw IoError(failure(path_));
  if (std::rename(temporaryPath_.c_str(), target_.c_str()) != 0) throw IoError(failure(path_));
  // Forgotten only after the rename: an interrupt before it still removes the file.
  forgetOnInterrupt(temporaryPath_.c_str());
  temporaryPath_.clear();
}

void OutputFile::settle() {
  if (temporaryPath_.empty()) {
    if (std::fflush(file_) != 0) throw IoError(failure(path_));
    return;
  }
  if (synced_.valid()) return;
  writtenBack_ = 0;  // the container may have gone back to fill in sizes
  writeBehind();
  // mkstemp makes the file private.
  const int descriptor = fileno(file_);
  if (fchmod(descriptor, mode_) != 0) throw IoError(failure(path_));
  synced_ =
      std::async(std::launch::async, [descriptor] { return fsync(descriptor) == 0 ? 0 : errno; });
}

bool OutputFile::seekable() const {
  struct stat status {};
  return fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode);
}

std::int64_t OutputFile::seek(std::int64_t offset, int whence) {
  if (fseeko(file_, offset, whence) != 0) throw IoError(failure(path_));
  const std::int64_t position = ftello(file_);
  if (position < 0) throw IoError(failure(path_));
  position_ = position;
  return position;
}

std::int64_t OutputFile::size() {
  if (std::fflush(file_) != 0) throw IoError(failure(path_));
  struct stat status {};
  if (fstat(fileno(file_), &status) != 0) throw IoError(failure(path_));
  return status.st_size;
}
