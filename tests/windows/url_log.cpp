// Registered with the system as the program that opens web addresses,
// so that a test can see which addresses the shell was asked to open.
// Usage: url_log LOGFILE ADDRESS: appends ADDRESS as one line to LOGFILE.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* log = std::fopen(argv[1], "ab");
  if (log == nullptr) return 1;
  std::fprintf(log, "%s\n", argv[2]);
  return std::fclose(log) == 0 ? 0 : 1;
}
