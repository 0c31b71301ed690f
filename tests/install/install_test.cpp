// What `cmake --install` and the Debian package put in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_fixture.h"
#include "tests/support/installed_tree.h"

namespace {

// Under the prefix, every file a user gets.
const std::set<std::string> expectedFiles = {
    "bin/tavik-denoise",
    TAVIK_FREI0R_INSTALL_DIR "/tavik_denoiser.so",
    TAVIK_OBS_INSTALL_DIR "/tavik-denoiser.so",
    "share/obs/obs-plugins/tavik-denoiser/locale/en-US.ini",
    "share/man/man1/tavik-denoise.1",
    "share/doc/tavik-denoiser/README.md",
    "share/doc/tavik-denoiser/docs/dialog.png",
    "share/doc/tavik-denoiser/docs/kdenlive.png",
    "share/doc/tavik-denoiser/docs/obs.png",
    "share/doc/tavik-denoiser/docs/shotcut.png",
    "share/kdenlive/effects/frei0r_tavik_denoiser.xml",
    "share/shotcut/qml/filters/tavik_denoiser/ValueSlider.qml",
    "share/shotcut/qml/filters/tavik_denoiser/meta.qml",
    "share/shotcut/qml/filters/tavik_denoiser/ui.qml",
};

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) found.insert(line);
  return found;
}

class Installation : public CommandFixture {};

TEST_F(Installation, PutsEachFileUnderThePrefix) {
  const std::string tree = std::string(TAVIK_DESTDIR) + TAVIK_INSTALL_PREFIX;
  ASSERT_EQ(runShell("find " + shellQuoted(tree) + " -type f -printf '%P\\n'"), 0) << errors();
  EXPECT_EQ(lines(output()), expectedFiles);
  EXPECT_EQ(run("test", {"-x", installedFile("bin/tavik-denoise")}), 0);
}

// The manual page is made from --help: each option there is described in it,
// and it names the program's version.
TEST_F(Installation, ManualPageDescribesEveryOptionOfTheHelp) {
  run(installedFile("bin/tavik-denoise"), {"--help"});
  const std::string help = output();
  const std::string manual = readFile(installedFile("share/man/man1/tavik-denoise.1"));
  const std::regex option(R"(^\s+(--[a-z][-a-z]*))");
  int options = 0;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, option)) continue;
    ++options;
    std::string escaped;
    for (char c : match[1].str()) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find("\\fB" + escaped + "\\fR"), std::string::npos) << match[1];
  }
  EXPECT_GT(options, 5) << help;
  std::string version = TAVIK_VERSION;
  if (run(installedFile("bin/tavik-denoise"), {"--version"}) == 0 && !output().empty()) {
    version = output().substr(0, output().find('\n'));
  }
  EXPECT_NE(manual.find(".TH TAVIK-DENOISE 1"), std::string::npos);
  EXPECT_NE(manual.find(version.substr(version.rfind(' ') + 1)), std::string::npos) << version;
}

// The Debian packages that `cpack` makes from this build: the command line
// and the frei0r plug-in in one, the OBS Studio module (which needs libobs)
// in another, with what each installs and the files that link libraries.
struct DebianPackage {
  const char* name;
  std::vector<std::string> linkingFiles;
  bool holds(const std::string& file) const {
    const bool obsFile =
        file.rfind(TAVIK_OBS_INSTALL_DIR "/", 0) == 0 || file.rfind("share/obs/", 0) == 0;
    return obsFile == (std::string(name) == "tavik-denoiser-obs");
  }
};

const DebianPackage debianPackages[] = {
    {"tavik-denoiser", {"bin/tavik-denoise", TAVIK_FREI0R_INSTALL_DIR "/tavik_denoiser.so"}},
    {"tavik-denoiser-obs", {TAVIK_OBS_INSTALL_DIR "/tavik-denoiser.so"}},
};

// Each FFmpeg library a file links, libavformat.so.59 say, comes from its
// package, libavformat59, as libobs.so.0 from libobs0; beside them only the
// C and C++ runtimes.
std::set<std::string> packagesLinked(const std::string& objdumpOutput) {
  std::set<std::string> needed = {"libc6", "libgcc-s1", "libstdc++6"};
  const std::regex packagedLibrary(R"(NEEDED\s+lib(av[a-z]+|sw[a-z]+|postproc|obs)\.so\.([0-9]+))");
  for (std::sregex_iterator it(objdumpOutput.begin(), objdumpOutput.end(), packagedLibrary), end;
       it != end; ++it) {
    needed.insert("lib" + (*it)[1].str() + (*it)[2].str());
  }
  return needed;
}

std::set<std::string> dependsEntries(const std::string& field) {
  std::set<std::string> depended;
  const std::regex entry(R"(([a-z0-9][-+.a-z0-9]*)[^,]*)");
  for (std::sregex_iterator it(field.begin(), field.end(), entry), end; it != end; ++it) {
    depended.insert((*it)[1]);
  }
  return depended;
}

// Each package holds its share of the installed files, under /usr, and needs
// only the libraries its files link: no one who wants the command line gets
// libobs.
TEST_F(Installation, DebianPackagesHoldTheFilesAndNeedOnlyTheLinkedLibraries) {
#ifdef TAVIK_SANITIZER_RUNTIME
  GTEST_SKIP() << "packages are made from builds without the sanitizers";
#endif
  ASSERT_EQ(
      run("cpack", {"-G", "DEB", "--config", TAVIK_BUILD_DIR "/CPackConfig.cmake", "-B", folder()}),
      0)
      << output() << errors();
  for (const DebianPackage& expected : debianPackages) {
    SCOPED_TRACE(expected.name);
    const std::string package = path(std::string(expected.name) + "_" TAVIK_VERSION "_amd64.deb");
    ASSERT_TRUE(exists(package)) << output();

    ASSERT_EQ(runShell("(dpkg-deb -c " + shellQuoted(package) +
                       " | awk '/^-/ { sub(\"^./usr/\", \"\", $6); print $6 }')"),
              0)
        << errors();
    std::set<std::string> files;
    std::copy_if(expectedFiles.begin(), expectedFiles.end(), std::inserter(files, files.end()),
                 [&](const std::string& file) { return expected.holds(file); });
    EXPECT_EQ(lines(output()), files);

    std::string objdump = "objdump -p";
    for (const std::string& file : expected.linkingFiles) {
      objdump += " " + shellQuoted(installedFile(file));
    }
    ASSERT_EQ(runShell(objdump), 0) << errors();
    const std::set<std::string> needed = packagesLinked(output());
    ASSERT_GT(needed.size(), 3u) << output();

    ASSERT_EQ(run("dpkg-deb", {"-f", package, "Depends"}), 0) << errors();
    EXPECT_EQ(dependsEntries(output()), needed) << output();
  }
}

}  // namespace
