// Frame memory, on either side of the huge-page size, comes zeroed and whole:
// every byte asked for can be read and written, and a release frees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/working_buffers.h"

namespace {

TEST(FrameMemory, ZeroedAndWholeOnEitherSideOfAHugePage) {
  constexpr std::size_t hugePage = std::size_t{1} << 21;
  for (const std::size_t bytes :
       {std::size_t{0}, std::size_t{1}, std::size_t{5} * 32, hugePage - 64, hugePage - 1, hugePage,
        hugePage + 1, std::size_t{1920} * 1080 * 4}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(allocateFrameMemory(bytes));
    ASSERT_NE(block, nullptr);
    // The passes read doubles and pixels from it; 32-bit Windows' calloc
    // promises no more than that.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(double), 0u);
    EXPECT_TRUE(std::all_of(block, block + bytes, [](unsigned char b) { return b == 0; }));
    std::fill(block, block + bytes, 0xA5);
    releaseFrameMemory(block);
  }
  releaseFrameMemory(nullptr);
}

}  // namespace
