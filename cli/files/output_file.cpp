#include "cli/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <utility>
#include <vector>

#include "cli/errors.h"
#include "cli/files/interrupt_cleanup.h"
#include "cli/files/output_path.h"
#include "cli/notices.h"

namespace {

// How much is written before it is sent on to the disk.
constexpr std::int64_t writeBehindBytes = std::int64_t{8} << 20;

std::string failure(const std::string& path) {
  return "cannot write output '" + path + "': " + std::strerror(errno);
}

// A run holds a lock on its temporary file until the file is renamed or
// removed: one that nobody holds was left by a run that was killed.
bool leftOver(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool left = flock(descriptor, LOCK_SH | LOCK_NB) == 0;
  close(descriptor);
  return left;
}

std::string namesText(const std::vector<std::string>& names) {
  constexpr std::size_t shown = 3;
  std::string text;
  for (std::size_t i = 0; i < std::min(names.size(), shown); ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

// Renames `from` to `to` unless `to` exists (false then, errno EEXIST).
bool renameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a hard link is refused an existing name too.
  if (link(from, to) == 0) {
    unlink(from);  // the file is under its name either way
    return true;
  }
  if (errno == EEXIST) return false;
  // Nor hard links (FAT, some network shares): the name looked at just
  // before, which leaves a newcomer only that moment.
  struct stat existing {};
  if (lstat(to, &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from, to) == 0;
}

}  // namespace

void tellLeftoverOutputs(const std::string& folder) {
  static std::set<std::pair<dev_t, ino_t>> told;
  const std::string opened = folder.empty() ? "." : folder;
  DIR* directory = opendir(opened.c_str());
  if (directory == nullptr) return;
  struct stat status {};
  if (fstat(dirfd(directory), &status) != 0 ||
      !told.insert({status.st_dev, status.st_ino}).second) {
    closedir(directory);
    return;
  }
  std::vector<std::string> left;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (isPartialName(name) && leftOver(opened + "/" + name)) left.push_back(name);
  }
  closedir(directory);
  if (left.empty()) return;
  std::sort(left.begin(), left.end());
  std::string shownFolder = opened;
  while (shownFolder.size() > 1 && shownFolder.back() == '/') shownFolder.pop_back();
  const bool one = left.size() == 1;
  notice(
      "'" + shownFolder + "' holds " +
      (one ? std::string("a partial output") : std::to_string(left.size()) + " partial outputs") +
      " left by " + (one ? "a run that was" : "runs that were") + " killed: " + namesText(left) +
      (one ? " (it" : " (they") + " can be removed)");
}

OutputFile::OutputFile(const std::string& path, bool overwrite)
    : path_(path), overwrite_(overwrite) {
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
  tellLeftoverOutputs(folderOf(target_));
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = mkstemp(buffer.data());
  if (descriptor < 0) throw IoError(failure(path));
  temporaryPath_ = buffer.data();
  removeOnInterrupt(temporaryPath_.c_str());
  // The lock lives as long as either descriptor: past the close before the rename.
  lock_ = dup(descriptor);
  if (lock_ >= 0) flock(lock_, LOCK_EX);
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    const std::string message = failure(path);
    close(descriptor);
    removeTemporary();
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
  removeTemporary();
}

void OutputFile::removeTemporary() {
  std::remove(temporaryPath_.c_str());
  forgetOnInterrupt(temporaryPath_.c_str());
  releaseLock();
}

void OutputFile::releaseLock() {
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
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
  // Without --overwrite, a file that appeared under the name during the run
  // (another run's, the user's) is not replaced either.
  const bool renamed = overwrite_ ? std::rename(temporaryPath_.c_str(), target_.c_str()) == 0
                                  : renameWithoutReplacing(temporaryPath_.c_str(), target_.c_str());
  if (!renamed && errno == EEXIST) {
    throw IoError("output '" + path_ +
                  "' appeared while this run wrote it: it is kept, and the denoised output is "
                  "not; add --overwrite to replace it");
  }
  if (!renamed) throw IoError(failure(path_));
  // Forgotten only after the rename: an interrupt before it still removes the file.
  forgetOnInterrupt(temporaryPath_.c_str());
  temporaryPath_.clear();
  releaseLock();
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
