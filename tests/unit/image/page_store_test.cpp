#include "image/page_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/memory_image.h"

namespace zembrix {
namespace {

constexpr std::size_t kPage = PageStore::kPageBytes;

// The bytes a store should hold: `count` bytes of the pattern by index parity.
std::vector<std::uint8_t> Pattern(std::size_t count, std::uint16_t pattern) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? pattern >> 8 : pattern);
  return bytes;
}

TEST(PageStore, ErasedContentCostsNothingUntilWrittenAndCopiesShareUntilOneWrites) {
  PageStore store(MemoryImage::kMaxDataCount, 0x3FFF);
  EXPECT_LT(store.MemoryBytes(), std::size_t{64} << 10);       // the page table only
  EXPECT_EQ(store.Get(MemoryImage::kMaxDataCount - 1), 0x3F);  // the last index is even
  store.Set(5 * kPage + 1, 0x12);
  EXPECT_LT(store.MemoryBytes(), 2 * kPage);
  EXPECT_EQ(store.Get(5 * kPage), 0x3F);
  EXPECT_EQ(store.Get(5 * kPage + 2), 0x3F);

  PageStore copy = store;
  store.Set(5 * kPage + 1, 0x34);
  copy.Set(7, 0x56);
  EXPECT_EQ(copy.Get(5 * kPage + 1), 0x12);
  EXPECT_EQ(store.Get(5 * kPage + 1), 0x34);
  EXPECT_EQ(store.Get(7), 0xFF);
  EXPECT_FALSE(copy == store);
  copy.Set(5 * kPage + 1, 0x34);
  copy.Set(7, 0xFF);
  EXPECT_TRUE(copy == store);

  // A page written back to one repeated pair becomes the shared erased page of that pair again.
  copy.Set(5 * kPage + 1, 0xFF);
  copy.ShareUniformPages();
  EXPECT_LT(copy.MemoryBytes(), std::size_t{64} << 10);
  EXPECT_EQ(copy.Get(5 * kPage + 1), 0xFF);
}

TEST(PageStore, ResizingKeepsTheBytesAndGivesNewOnesThePattern) {
  struct Case {
    std::size_t from, to;
  };
  // Within the first page, across pages from an odd length, down and up again inside one page.
  const Case cases[] = {
      {255, 1000}, {kPage - 3, 3 * kPage + 5}, {2 * kPage + 9, kPage + 1}, {kPage + 1, kPage + 8}};
  for (const Case& c : cases) {
    PageStore store(c.from, 0xFFFF);
    std::vector<std::uint8_t> expected(c.from);
    for (std::size_t i = 0; i < c.from; ++i) store.Set(i, expected[i] = static_cast<std::uint8_t>(i * 7));
    const PageStore before = store;
    store.Resize(c.to, 0x00FF);
    const std::vector<std::uint8_t> grown = Pattern(c.to, 0x00FF);
    expected.resize(c.to);
    for (std::size_t i = c.from; i < c.to; ++i) expected[i] = grown[i];
    EXPECT_EQ(store.ToVector(), expected) << c.from << " -> " << c.to;
    EXPECT_EQ(before.ToVector().size(), c.from);  // the copy taken before is left as it was
    // Runs and one-piece views agree with the bytes, across a page boundary too.
    std::vector<std::uint8_t> scratch(40);
    const std::size_t at = std::min(c.to, kPage) - std::min<std::size_t>(std::min(c.to, kPage), 20);
    const std::size_t n = std::min<std::size_t>(40, c.to - at);
    const std::uint8_t* view = store.Contiguous(at, n, scratch.data());
    EXPECT_EQ(std::vector<std::uint8_t>(view, view + n),
              std::vector<std::uint8_t>(expected.begin() + static_cast<std::ptrdiff_t>(at),
                                        expected.begin() + static_cast<std::ptrdiff_t>(at + n)));
  }
}

}  // namespace
}  // namespace zembrix
