#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <future>
#include <string>

// Says, once a folder, which temporary files (".NAME.partial-XXXXXX") of runs
// that were killed outright lie in `folder` ("" or ending in '/'): a notice.
void tellLeftoverOutputs(const std::string& folder);

// An output that appears under its name only when complete: written to a
// temporary file in the same folder and renamed on commit; removed if the
// program fails first or is interrupted. "-" (standard output), devices and
// pipes are written directly. A symbolic link is followed: the file it names
// is replaced, keeping its permissions, and the link stays.
class OutputFile {
 public:
  // Refuses an existing regular file unless `overwrite`, at the start and at
  // the commit, when one may have appeared meanwhile. Throws IoError.
  OutputFile(const std::string& path, bool overwrite);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t bytes);  // throws IoError
  // All is written: what is buffered goes to the system, and a file to
  // commit is given its permissions and synced to the disk in the background,
  // while it is read back, say. Nothing may be written after it.
  void settle();  // throws IoError
  // Settles, waits for the sync and renames. Throws IoError.
  void commit();

  // For containers that go back to fill in sizes: only a file can seek.
  bool seekable() const;
  std::int64_t seek(std::int64_t offset, int whence);  // throws IoError
  std::int64_t size();                                 // throws IoError

  const std::string& path() const { return path_; }
  // Where the bytes are until commit: the temporary name, or the path itself.
  const std::string& writtenPath() const { return temporaryPath_.empty() ? path_ : temporaryPath_; }
  std::int64_t bytesWritten() const { return end_; }  // the file's length so far

 private:
  void writeBehind();
  void removeTemporary();
  void releaseLock();

  std::string path_;
  bool overwrite_;
  std::string target_;  // path_ with its links followed
  mode_t mode_ = 0;     // the permissions it gets
  std::string temporaryPath_;
  int lock_ = -1;  // on the temporary file, which shows it is in use
  std::FILE* file_ = nullptr;
  std::int64_t position_ = 0;
  std::int64_t end_ = 0;
  std::int64_t writtenBack_ = 0;  // sent on to the disk up to here
  std::future<int> synced_;       // the fsync's errno, 0 once done
};
