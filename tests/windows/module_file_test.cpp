// The module file as a host, and a bare Windows, find it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "tests/windows/pe_file.h"

namespace {

constexpr std::uint16_t i386Machine = 0x014C;

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(ModuleFile, ExportsExactlyTheTwoEntryPointsUnderItsName) {
  const PeFile pe = readPeFile(TAVIK_MODULE_PATH);
  EXPECT_EQ(pe.machine, i386Machine);
  EXPECT_TRUE(pe.isDll);
  EXPECT_EQ(pe.exportName, "Tavik_denoiser.vdf");
  EXPECT_EQ(std::set<std::string>(pe.exportedNames.begin(), pe.exportedNames.end()),
            (std::set<std::string>{"VirtualdubFilterModuleInit2", "VirtualdubFilterModuleDeinit"}));
  EXPECT_EQ(pe.exportedNames.size(), 2u);
}

// The C and C++ runtimes are linked in: nothing from the compiler's own DLLs
// (libstdc++, libgcc, winpthread) may be needed at load time.
TEST(ModuleFile, ImportsOnlySystemDlls) {
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll"};
  const PeFile pe = readPeFile(TAVIK_MODULE_PATH);
  ASSERT_FALSE(pe.importedDlls.empty());
  for (const std::string& dll : pe.importedDlls) {
    EXPECT_TRUE(system.count(lowercase(dll)) == 1) << dll << " is not a system DLL";
  }
}

}  // namespace
