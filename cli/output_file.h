#pragma once

#include <cstdio>
#include <string>

// An output that appears under its name only when complete: written to a
// temporary file in the same folder and renamed on commit; removed if the
// program fails first. "-" (standard output), devices and pipes are written directly.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);  // throws IoError
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t bytes);  // throws IoError
  void commit();                                    // throws IoError

 private:
  std::string path_;
  std::string temporaryPath_;
  std::FILE* file_ = nullptr;
};
