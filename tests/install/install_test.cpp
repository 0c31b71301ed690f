// What `cmake --install` and the Debian package put in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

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

// The package holds the installed files, under /usr, and needs only the
// libraries the programs and plug-ins link.
TEST_F(Installation, DebianPackageHoldsTheFilesAndNeedsOnlyTheLinkedLibraries) {
#ifdef TAVIK_SANITIZER_RUNTIME
  GTEST_SKIP() << "packages are made from builds without the sanitizers";
#endif
  ASSERT_EQ(
      run("cpack", {"-G", "DEB", "--config", TAVIK_BUILD_DIR "/CPackConfig.cmake", "-B", folder()}),
      0)
      << output() << errors();
  const std::string package = path("tavik-denoiser_" TAVIK_VERSION "_amd64.deb");
  ASSERT_TRUE(exists(package)) << output();

  ASSERT_EQ(runShell("(dpkg-deb -c " + shellQuoted(package) +
                     " | awk '/^-/ { sub(\"^./usr/\", \"\", $6); print $6 }')"),
            0)
      << errors();
  EXPECT_EQ(lines(output()), expectedFiles);

  // Each FFmpeg library a program links, libavformat.so.59 say, comes from
  // its package, libavformat59, as libobs.so.0 from libobs0; beside them
  // only the C and C++ runtimes.
  ASSERT_EQ(runShell("objdump -p " + shellQuoted(installedFile("bin/tavik-denoise")) + " " +
                     shellQuoted(installedFile(TAVIK_FREI0R_INSTALL_DIR "/tavik_denoiser.so")) +
                     " " + shellQuoted(installedFile(TAVIK_OBS_INSTALL_DIR "/tavik-denoiser.so"))),
            0)
      << errors();
  const std::string linked = output();
  std::set<std::string> needed = {"libc6", "libgcc-s1", "libstdc++6"};
  const std::regex packagedLibrary(R"(NEEDED\s+lib(av[a-z]+|sw[a-z]+|postproc|obs)\.so\.([0-9]+))");
  for (std::sregex_iterator it(linked.begin(), linked.end(), packagedLibrary), end; it != end;
       ++it) {
    needed.insert("lib" + (*it)[1].str() + (*it)[2].str());
  }
  ASSERT_GT(needed.size(), 4u) << linked;

  ASSERT_EQ(run("dpkg-deb", {"-f", package, "Depends"}), 0) << errors();
  const std::string depends = output();
  std::set<std::string> depended;
  const std::regex entry(R"(([a-z0-9][-+.a-z0-9]*)[^,]*)");
  for (std::sregex_iterator it(depends.begin(), depends.end(), entry), end; it != end; ++it) {
    depended.insert((*it)[1]);
  }
  EXPECT_EQ(depended, needed) << depends;
}

}  // namespace
