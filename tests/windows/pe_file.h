// What a Windows module file says about itself, read from its bytes: the
// machine, the name and exported names in its export directory, and the
// DLLs its import directory names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeFile {
  std::uint16_t machine = 0;
  bool isDll = false;
  std::string exportName;
  std::vector<std::string> exportedNames;
  std::vector<std::string> importedDlls;
};

// Throws std::runtime_error when the file can't be read or is not a PE file.
PeFile readPeFile(const std::string& path);
