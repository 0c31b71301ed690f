/*
 * Loads a module file whole into memory and follows its headers by offset to fill a PeFile.
 * readPeFile checks the signatures, then records the section table, and only then reads the export
 * and import directories: these hold addresses relative to the loaded image, which Image::offsetOf
 * can turn into file offsets only once the sections are known. Numbers and strings are read
 * through Image::at, which throws when a read would pass the end of the bytes.
 */
#include "tests/windows/pe_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint32_t exportDirectory = 0;
constexpr std::uint32_t importDirectory = 1;
constexpr std::uint16_t dllFlag = 0x2000;

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t fileOffset;
};

class Image {
 public:
  explicit Image(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  // Copies the bytes out with memcpy because a field may lie at an offset that is not aligned for
  // T. The file's little-endian fields come out right on a little-endian host.
  template <class T>
  T at(std::size_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("truncated PE file");
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

  std::string stringAt(std::size_t offset) const {
    std::string text;
    while (at<char>(offset + text.size()) != '\0') text += at<char>(offset + text.size());
    return text;
  }

  void addSection(const Section& section) { sections_.push_back(section); }

  // File offset of a relative virtual address.
  std::size_t offsetOf(std::uint32_t rva) const {
    // With a section at virtual address 0x1000, size 0x200 and file offset 0x400, the address
    // 0x1010 gives 0x410.
    for (const Section& s : sections_) {
      if (rva >= s.virtualAddress && rva < s.virtualAddress + s.virtualSize) {
        return s.fileOffset + (rva - s.virtualAddress);
      }
    }
    throw std::runtime_error("address outside every section");
  }

 private:
  std::vector<unsigned char> bytes_;
  std::vector<Section> sections_;
};

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void readExports(const Image& image, std::uint32_t rva, PeFile& pe) {
  const std::size_t directory = image.offsetOf(rva);
  pe.exportName = image.stringAt(image.offsetOf(image.at<std::uint32_t>(directory + 12)));
  // This counts names, not functions, so a function exported by ordinal alone is not listed.
  const auto names = image.at<std::uint32_t>(directory + 24);
  const std::size_t nameTable = image.offsetOf(image.at<std::uint32_t>(directory + 32));
  for (std::uint32_t i = 0; i < names; ++i) {
    pe.exportedNames.push_back(
        image.stringAt(image.offsetOf(image.at<std::uint32_t>(nameTable + 4 * i))));
  }
}

void readImports(const Image& image, std::uint32_t rva, PeFile& pe) {
  constexpr std::size_t descriptorSize = 20;
  // The descriptors carry no count: the list ends at the first one whose name address is zero.
  for (std::size_t d = image.offsetOf(rva);; d += descriptorSize) {
    const auto name = image.at<std::uint32_t>(d + 12);
    if (name == 0) break;
    pe.importedDlls.push_back(image.stringAt(image.offsetOf(name)));
  }
}

}  // namespace

PeFile readPeFile(const std::string& path) {
  Image image(fileBytes(path));
  if (image.at<std::uint16_t>(0) != 0x5A4D) throw std::runtime_error(path + ": no MZ header");
  const auto header = image.at<std::uint32_t>(0x3C);
  if (image.at<std::uint32_t>(header) != 0x00004550) throw std::runtime_error("no PE signature");
  PeFile pe;
  const std::size_t coff = header + 4;
  pe.machine = image.at<std::uint16_t>(coff);
  const auto sectionCount = image.at<std::uint16_t>(coff + 2);
  const auto optionalSize = image.at<std::uint16_t>(coff + 16);
  pe.isDll = (image.at<std::uint16_t>(coff + 18) & dllFlag) != 0;
  const std::size_t optional = coff + 20;
  if (image.at<std::uint16_t>(optional) != 0x10B) throw std::runtime_error("not a 32-bit image");
  // In a 32-bit optional header the directory entries start at byte 96, each an address and a size
  // of four bytes.
  const std::size_t directories = optional + 96;
  // The section headers, 40 bytes each, start where the optional header ends by its own stated
  // size.
  for (std::size_t s = optional + optionalSize, i = 0; i < sectionCount; ++i, s += 40) {
    image.addSection({image.at<std::uint32_t>(s + 12), image.at<std::uint32_t>(s + 8),
                      image.at<std::uint32_t>(s + 20)});
  }
  const auto exportRva = image.at<std::uint32_t>(directories + 8 * exportDirectory);
  const auto importRva = image.at<std::uint32_t>(directories + 8 * importDirectory);
  // A zero address means the module has no such directory, and its lists stay empty.
  if (exportRva != 0) readExports(image, exportRva, pe);
  if (importRva != 0) readImports(image, importRva, pe);
  return pe;
}
