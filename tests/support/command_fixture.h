// Tests that run programs as a user does: each test gets its own folder, and
// each run its exit status, standard output and standard error.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string commandLine(const std::string& program,
                               const std::vector<std::string>& arguments) {
  std::string command = shellQuoted(program);
  for (const std::string& a : arguments) command += " " + shellQuoted(a);
  return command;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Far above what any command of the tests takes, sanitized or on a loaded
// machine: a program that hangs fails its test within minutes.
constexpr int commandTimeLimit = 120;

// The shell command line under timeout(1), which ends the command's whole
// process group, and KILLs it if it ignores TERM.
inline std::string timeLimited(const std::string& command) {
  return "timeout -k 10 " + std::to_string(commandTimeLimit) + " sh -c " + shellQuoted(command);
}

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavik-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + shellQuoted(folder_)).c_str()); }

  const std::string& folder() const { return folder_; }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Runs a shell command line; stdin from `input`. Returns the exit status.
  // A command that outlives the time limit fails the test, naming it, and
  // the test's later commands are not run (status -1): each would wait as long.
  int runShell(const std::string& command, const std::string& input = "/dev/null") {
    if (timedOut_) {
      output_.clear();
      errors_.clear();
      return -1;
    }
    const std::string line = timeLimited(command) + " < " + shellQuoted(input) + " > " +
                             shellQuoted(path(".stdout")) + " 2> " + shellQuoted(path(".stderr"));
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(commandTimeLimit)) {
      timedOut_ = true;
      ADD_FAILURE() << "timed out after " << commandTimeLimit << " s: " << command;
    }
    output_ = readFile(path(".stdout"));
    errors_ = readFile(path(".stderr"));
    std::remove(path(".stdout").c_str());
    std::remove(path(".stderr").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int run(const std::string& program, const std::vector<std::string>& arguments,
          const std::string& input = "/dev/null") {
    return runShell(commandLine(program, arguments), input);
  }
  // A helper program that must succeed, such as FFmpeg making a test clip.
  void mustRun(const std::string& program, const std::vector<std::string>& arguments) {
    ASSERT_EQ(run(program, arguments), 0) << commandLine(program, arguments) << "\n" << errors_;
  }

  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

  // The names in the folder, hidden ones included.
  std::vector<std::string> folderContents() const {
    std::vector<std::string> names;
    DIR* directory = opendir(folder_.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    return names;
  }

 private:
  std::string folder_;
  std::string output_;
  std::string errors_;
  bool timedOut_ = false;
};
