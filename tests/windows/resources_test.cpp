// The compiled resources as the system reads them from the module: dialog
// template 101 field by field, and icon group 104 with its one image.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// A name-or-ordinal field of a template.
struct Name {
  // Tells the two forms apart: when true only ordinal counts and text stays empty, when false the
  // reverse. Equality compares all three, so ordinal 0 differs from empty text.
  bool isOrdinal = false;
  std::uint16_t ordinal = 0;
  std::string text;
  bool operator==(const Name& other) const {
    return isOrdinal == other.isOrdinal && ordinal == other.ordinal && text == other.text;
  }
};

Name ordinal(std::uint16_t value) { return {true, value, ""}; }
Name text(const char* value) { return {false, 0, value}; }

// Lets a failed EXPECT_EQ print a Name readably, #128 for an ordinal or the quoted text.
std::ostream& operator<<(std::ostream& out, const Name& name) {
  return name.isOrdinal ? out << "#" << name.ordinal : out << '"' << name.text << '"';
}

// One control of the dialog, its fields in the order the template stores them. The expected table
// in DialogTemplate relies on this order for its brace initialisers.
struct Item {
  std::uint32_t helpId, exStyle, style;
  std::int16_t x, y, width, height;
  std::int32_t id;
  Name windowClass, title;
  std::uint16_t extraBytes;
};

struct Template {
  std::uint16_t version, signature;
  std::uint32_t helpId, exStyle, style;
  std::int16_t x, y, width, height;
  Name menu, windowClass;
  std::string title;
  std::uint16_t pointSize, weight;
  std::uint8_t italic, charset;
  std::string typeface;
  std::vector<Item> items;
};

// A cursor over the template's bytes, which it does not own: they must outlive it. Each read moves
// at_ on, so the calls have to follow the stored order of the fields.
class Reader {
 public:
  Reader(const void* data, std::size_t size)
      : bytes_(static_cast<const std::uint8_t*>(data)), size_(size) {}

  template <class T>
  T next() {
    if (at_ + sizeof(T) > size_) throw std::runtime_error("template ends early");
    T value;
    std::memcpy(&value, bytes_ + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string wideText() {
    std::string value;
    // Keeps the low byte of each UTF-16 unit, enough for the ASCII texts compared here. The
    // closing zero is consumed too, which leaves the cursor on the next field.
    for (std::uint16_t c = next<std::uint16_t>(); c != 0; c = next<std::uint16_t>()) {
      value += static_cast<char>(c);
    }
    return value;
  }
  // A first word of 0xFFFF announces an ordinal in the next word. Otherwise that word is already
  // the first character, so the cursor steps back two bytes and the text is read from its start. A
  // lone zero word, an absent menu or class, thus comes out as empty text.
  Name name() {
    const auto first = next<std::uint16_t>();
    if (first == 0xFFFF) return ordinal(next<std::uint16_t>());
    at_ -= 2;
    return {false, 0, wideText()};
  }
  // Rounds up to a multiple of four, counted from the template's start: 26 becomes 28, and 28
  // stays.
  void alignTo4() { at_ = (at_ + 3) & ~std::size_t{3}; }
  // Moves without a bounds check; a later next() makes it.
  void skip(std::size_t bytes) { at_ += bytes; }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

Template readTemplate(const void* data, std::size_t size) {
  Reader r(data, size);
  Template t{};
  t.version = r.next<std::uint16_t>();
  t.signature = r.next<std::uint16_t>();
  t.helpId = r.next<std::uint32_t>();
  t.exStyle = r.next<std::uint32_t>();
  t.style = r.next<std::uint32_t>();
  // The number of controls stands between the style and the position, not beside the controls
  // themselves.
  const auto count = r.next<std::uint16_t>();
  t.x = r.next<std::int16_t>();
  t.y = r.next<std::int16_t>();
  t.width = r.next<std::int16_t>();
  t.height = r.next<std::int16_t>();
  t.menu = r.name();
  t.windowClass = r.name();
  t.title = r.wideText();
  // The font fields are present only in a template with DS_SETFONT (0x40) in its style. They are
  // read here without a test, so this reader suits only templates that have it, as the style
  // 0x80C800C0 does.
  t.pointSize = r.next<std::uint16_t>();
  t.weight = r.next<std::uint16_t>();
  t.italic = r.next<std::uint8_t>();
  t.charset = r.next<std::uint8_t>();
  t.typeface = r.wideText();
  for (int i = 0; i < count; ++i) {
    // Each control starts on a four-byte boundary, while the texts before it can end on any even
    // offset. Without this step every later field would be read from the wrong place.
    r.alignTo4();
    Item item{};
    item.helpId = r.next<std::uint32_t>();
    item.exStyle = r.next<std::uint32_t>();
    item.style = r.next<std::uint32_t>();
    item.x = r.next<std::int16_t>();
    item.y = r.next<std::int16_t>();
    item.width = r.next<std::int16_t>();
    item.height = r.next<std::int16_t>();
    item.id = r.next<std::int32_t>();
    item.windowClass = r.name();
    item.title = r.name();
    item.extraBytes = r.next<std::uint16_t>();
    // The creation data is passed over, so that the next control is found even when there is some.
    r.skip(item.extraBytes);
    t.items.push_back(item);
  }
  return t;
}

// The ordinals by which a template names the system's own control classes.
constexpr std::uint16_t buttonClass = 0x80, editClass = 0x81, staticClass = 0x82,
                        comboBoxClass = 0x85;

class Resources : public testing::Test {
 protected:
  void SetUp() override {
    // Maps the file for its resources alone: the module's entry point does not run and its imports
    // are not resolved.
    module_ = LoadLibraryExA(TAVIK_MODULE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no module to free.
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Copies the resource out, so the bytes stay valid after the module is freed. An empty result
  // means it was not found, which the tests check before reading.
  std::vector<std::uint8_t> resource(int id, LPCSTR type) {
    const HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, found)));
    return {data, data + SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

TEST_F(Resources, DialogTemplate) {
  const std::vector<std::uint8_t> bytes = resource(101, MAKEINTRESOURCEA(5));  // RT_DIALOG
  ASSERT_FALSE(bytes.empty());
  const Template t = readTemplate(bytes.data(), bytes.size());
  EXPECT_EQ(t.version, 1);
  EXPECT_EQ(t.signature, 0xFFFF);  // extended template
  EXPECT_EQ(t.helpId, 0u);
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.style, 0x80C800C0u);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  EXPECT_EQ(t.width, 154);
  EXPECT_EQ(t.height, 108);
  EXPECT_EQ(t.menu, text(""));
  EXPECT_EQ(t.windowClass, text(""));
  EXPECT_EQ(t.title, "Tavik Denoiser Configuration");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.weight, 0);
  EXPECT_EQ(t.italic, 0);
  EXPECT_EQ(t.charset, 1);
  EXPECT_EQ(t.typeface, "MS Sans Serif");

  // In stored order, which is also the tab order of the controls. The id -1 matches a stored
  // 0xFFFFFFFF because Item keeps ids signed.
  const Item expected[] = {
      {0, 0, 0x50210003, 7, 7, 81, 63, 1007, ordinal(comboBoxClass), text(""), 0},
      {0, 0, 0x50010003, 7, 25, 77, 10, 1001, ordinal(buttonClass), text("Temporal denoising"), 0},
      {0, 0, 0x50010003, 7, 38, 69, 10, 1002, ordinal(buttonClass), text("Spatial denoising"), 0},
      {0, 0, 0x50810080, 7, 53, 28, 12, 1000, ordinal(editClass), text(""), 0},
      {0, 0, 0x50810080, 7, 68, 28, 14, 1004, ordinal(editClass), text(""), 0},
      {0, 0, 0x50010000, 7, 87, 43, 14, 1003, ordinal(buttonClass), text("Go go go!"), 0},
      {0, 0, 0x50010001, 54, 87, 45, 14, 1, ordinal(buttonClass), text("OK"), 0},
      {0, 0, 0x50010000, 103, 87, 44, 14, 2, ordinal(buttonClass), text("Cancel"), 0},
      {0, 0, 0x50000000, 39, 55, 93, 8, -1, ordinal(staticClass),
       text("Temporal denoising threshold"), 0},
      {0, 0, 0x50000000, 39, 70, 82, 8, -1, ordinal(staticClass),
       text("Spatial denoising intensity"), 0},
      {0, 0x20, 0x50000803, 99, 3, 20, 20, -1, ordinal(staticClass), ordinal(104), 0},
  };
  // Fatal on purpose: the loop below indexes expected by the template's count.
  ASSERT_EQ(t.items.size(), std::size(expected));
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const Item& got = t.items[i];
    const Item& want = expected[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(got.helpId, want.helpId);
    EXPECT_EQ(got.exStyle, want.exStyle);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.windowClass, want.windowClass);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.extraBytes, want.extraBytes);
  }
}

TEST_F(Resources, IconGroupHoldsOne64By64ImageOf256Colours) {
  const std::vector<std::uint8_t> group = resource(104, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  // A six-byte header and one 14-byte entry. The size is settled before any byte of the entry is
  // read.
  ASSERT_EQ(group.size(), 6u + 14u);
  const std::uint8_t header[] = {0, 0, 1, 0, 1, 0};  // reserved, type icon, one entry
  EXPECT_EQ(std::memcmp(group.data(), header, sizeof header), 0);
  const std::uint8_t* entry = group.data() + 6;
  EXPECT_EQ(entry[0], 64);  // width
  EXPECT_EQ(entry[1], 64);  // height
  EXPECT_EQ(entry[2], 0);   // colour count
  std::uint16_t planes, bits, imageId;
  std::uint32_t bytes;
  std::memcpy(&planes, entry + 4, 2);
  std::memcpy(&bits, entry + 6, 2);
  std::memcpy(&bytes, entry + 8, 4);
  // In a resource the entry ends with the number of the RT_ICON resource that holds the image,
  // where an icon file would have an offset. It is the 1 looked up below.
  std::memcpy(&imageId, entry + 12, 2);
  EXPECT_EQ(planes, 1);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(bytes, 5672u);
  EXPECT_EQ(imageId, 1);

  const std::vector<std::uint8_t> image = resource(1, MAKEINTRESOURCEA(3));  // RT_ICON
  // 5672 is a header of 40 bytes, a palette of 256 x 4 = 1024, 64 x 64 = 4096 indices and a mask
  // of 64 x 8 = 512.
  ASSERT_EQ(image.size(), 5672u);
  BITMAPINFOHEADER info;
  std::memcpy(&info, image.data(), sizeof info);
  EXPECT_EQ(info.biSize, 40u);
  EXPECT_EQ(info.biWidth, 64);
  EXPECT_EQ(info.biHeight, 128);  // colour image and mask
  EXPECT_EQ(info.biPlanes, 1);
  EXPECT_EQ(info.biBitCount, 8);
  // At 8 bits a count of zero stands for the full 256 colours, so both values describe the same
  // palette.
  EXPECT_TRUE(info.biClrUsed == 0 || info.biClrUsed == 256);

  // The system takes it for a 64 x 64 icon.
  const HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data()), image.size(), TRUE,
                                              0x00030000, 64, 64, LR_DEFAULTCOLOR);
  ASSERT_NE(icon, nullptr);
  ICONINFO parts{};
  // GetIconInfo makes new bitmaps for the caller, so both are deleted below along with the icon.
  ASSERT_TRUE(GetIconInfo(icon, &parts));
  BITMAP colour{};
  GetObjectA(parts.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 64);
  EXPECT_EQ(colour.bmHeight, 64);
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  DestroyIcon(icon);
}

// A picture, not noise and not blank: many colours, transparent corners, an
// opaque middle.
TEST_F(Resources, IconIsAPicture) {
  const std::vector<std::uint8_t> image = resource(1, MAKEINTRESOURCEA(3));
  ASSERT_EQ(image.size(), 5672u);
  // Past the 40-byte header and the 1024-byte palette.
  const std::uint8_t* indices = image.data() + 40 + 1024;
  const std::uint8_t* mask = indices + 64 * 64;
  auto transparent = [&](int x, int y) {  // rows stored bottom first
    // A mask row is 64 bits, eight bytes with no padding, leftmost pixel in the highest bit. For
    // (0, 0) this reads byte 63 x 8 = 504, bit 7; for (63, 63), byte 7, bit 0.
    return (mask[(63 - y) * 8 + x / 8] >> (7 - x % 8) & 1) != 0;
  };
  EXPECT_TRUE(transparent(0, 0));
  EXPECT_TRUE(transparent(63, 63));
  EXPECT_FALSE(transparent(32, 32));
  // Counts distinct palette indices, not the colours they stand for.
  const std::set<std::uint8_t> used(indices, indices + 64 * 64);
  EXPECT_GT(used.size(), 64u);
}

}  // namespace
