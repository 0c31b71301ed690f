// Tests that run programs as a user does: each test gets its own folder, and
// each run its exit status, standard output and standard error.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs a program through the shell inside a temporary folder made for one test, and keeps what it
// printed. A call to run goes through commandLine, which quotes each word, to runShell, which
// sends the two output streams to files in that folder and reads them back into strings. Those
// strings describe the latest run, so a test checks them before it starts another. A file that
// cannot be opened reads as empty, so exists tells a missing file from an empty one.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A quote inside the text closes the string, adds an escaped quote and reopens it: a'b becomes
// 'a'\''b'. Empty text gives '', so an empty argument still reaches the program.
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

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the folder's real name over the X's.
    char pattern[] = "/tmp/tavik-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + shellQuoted(folder_)).c_str()); }

  const std::string& folder() const { return folder_; }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Runs a shell command line; stdin from `input`. Returns the exit status.
  int runShell(const std::string& command, const std::string& input = "/dev/null") {
    // The redirections bind to the last command of the line only; a pipeline or list needs braces
    // around it to be captured whole.
    const std::string line = command + " < " + shellQuoted(input) + " > " +
                             shellQuoted(path(".stdout")) + " 2> " + shellQuoted(path(".stderr"));
    const int status = std::system(line.c_str());
    output_ = readFile(path(".stdout"));
    errors_ = readFile(path(".stderr"));
    // Removed so that folderContents sees just what the test and its command left.
    std::remove(path(".stdout").c_str());
    std::remove(path(".stderr").c_str());
    // A shell ended by a signal gives -1, which no exit status equals.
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
    // Names come in readdir's order, unsorted.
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
};
