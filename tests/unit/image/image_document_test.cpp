#include "image/image_document.h"

#include <gtest/gtest.h>

#include <random>

#include "image/edit_operations.h"
#include "image/range_fields.h"
#include "image/value_width.h"

namespace zembrix {
namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

struct Shot {
  std::vector<std::uint8_t> store;
  DataSize size;
  std::uint32_t beg_addr;
  std::uint16_t default_data;
  bool operator==(const Shot&) const = default;
};
Shot ShotOf(const ImageDocument& document) {
  const MemoryImage& image = document.Image();
  return {image.Bytes(), image.GetDataSize(), image.BegAddr(), image.DefaultData()};
}

TEST(PackedBytes, RoundTripsRunsAndLiterals) {
  std::vector<std::uint8_t> bytes(5000, 0xFF);
  const auto noise = RandomBytes(700, 1);
  std::copy(noise.begin(), noise.end(), bytes.begin() + 1000);
  bytes[4999] = 0;
  // Placed across a page boundary of the store, so that runs and literals continue from one page's run
  // of bytes into the next.
  const std::size_t at = PageStore::kPageBytes - 1500;
  PageStore store(2 * PageStore::kPageBytes, 0xFFFF);
  store.CopyIn(at, bytes.data(), bytes.size());
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{5000}}) {
    const PackedBytes packed(store, at, length);
    PageStore out(2 * PageStore::kPageBytes, 0x1234);
    packed.UnpackTo(out, at);
    std::vector<std::uint8_t> back(length);
    out.CopyOut(at, length, back.data());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin())) << length;
    EXPECT_TRUE(packed.Equals(store, at)) << length;
  }
  const PackedBytes packed(store, at, bytes.size());
  EXPECT_LT(packed.MemoryBytes(), 700u + 512u);  // the runs cost next to nothing
  store.Set(at + 4000, 0x12);
  EXPECT_FALSE(packed.Equals(store, at));
}

// Every kind of change, undone and redone, gives back exactly the image before and after it.
TEST(ImageDocument, EveryKindOfChangeUndoesAndRedoesExactly) {
  const std::vector<std::pair<const char*, std::function<void(ImageDocument&)>>> changes = {
      {"typing", [](ImageDocument& d) { d.ChangeBytes(5, 1, [](MemoryImage& i) { i.SetByte(5, 0x42); }); }},
      {"fill all",
       [](ImageDocument& d) {
         d.ChangeBytes(0, d.Image().DataCount(),
                       [](MemoryImage& i) { ApplyToAll(i, EditOperation::Fill, 0x5A); });
       }},
      {"xor range",
       [](ImageDocument& d) {
         const ByteSpan span = RangeBytes(d.Image(), 10, 20);
         d.ChangeBytes(span.first, span.count,
                       [](MemoryImage& i) { ApplyToRange(i, EditOperation::Xor, 0xFF, 10, 20); });
       }},
      {"load (grows)",
       [](ImageDocument& d) { d.Change([](MemoryImage& i) { i.SetStore(RandomBytes(3000, 7)); }); }},
      {"shrink", [](ImageDocument& d) { d.Change([](MemoryImage& i) { i.SetDataCount(16); }); }},
      {"grid range",
       [](ImageDocument& d) { d.Change([](MemoryImage& i) { UpdateGridRange(i, 0x100, 0x1FF); }); }},
      {"device sizes",
       [](ImageDocument& d) {
         d.Change([](MemoryImage& i) {
           i.SetDataSize(DataSize::dsWord);
           i.SetDefaultData(0x3FFF);
           i.SetDataCount(101);
         });
       }},
  };
  for (const auto& [name, change] : changes) {
    ImageDocument document;
    document.Change([](MemoryImage& i) { i.SetStore(RandomBytes(600, 3)); });
    document.MarkSaved();
    const Shot before = ShotOf(document);
    change(document);
    const Shot after = ShotOf(document);
    ASSERT_FALSE(before == after) << name;
    EXPECT_TRUE(document.IsModified()) << name;
    ASSERT_TRUE(document.Undo()) << name;
    EXPECT_TRUE(ShotOf(document) == before) << name;
    EXPECT_FALSE(document.IsModified()) << name;  // back at the saved state
    ASSERT_TRUE(document.Redo()) << name;
    EXPECT_TRUE(ShotOf(document) == after) << name;
    EXPECT_TRUE(document.IsModified()) << name;
  }
}

TEST(ImageDocument, ANoOpRecordsNothingAndAFailedChangeLeavesTheImage) {
  ImageDocument document;
  document.ChangeBytes(0, 4, [](MemoryImage& i) { ApplyToAll(i, EditOperation::Div, 0); });
  document.Change([](MemoryImage& i) { i.SetDataCount(i.DataCount()); });
  EXPECT_FALSE(document.CanUndo());
  EXPECT_FALSE(document.IsModified());
  const Shot before = ShotOf(document);
  EXPECT_THROW(document.Change([](MemoryImage& i) {
    i.SetByte(0, 1);
    i.SetDataCount(7);
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  EXPECT_TRUE(ShotOf(document) == before);
  EXPECT_FALSE(document.CanUndo());
}

TEST(ImageDocument, KeystrokesOfOneEditMergeAndTypingBackRemovesTheStep) {
  ImageDocument document;
  auto type = [&](std::uint8_t value, std::uint64_t key) {
    document.ChangeBytes(
        3, 1, [&](MemoryImage& i) { i.SetByte(3, value); }, key);
  };
  type(0x01, 1);
  type(0x12, 1);
  EXPECT_EQ(document.UndoCount(), 1u);
  type(0xFF, 1);  // what the cell held before the edit
  EXPECT_EQ(document.UndoCount(), 0u);
  EXPECT_FALSE(document.IsModified());
  type(0x01, 1);
  type(0x34, 2);  // another edit session: its own step
  EXPECT_EQ(document.UndoCount(), 2u);
  document.Undo();
  EXPECT_EQ(document.Image().GetByte(3), 0x01);
}

TEST(ImageDocument, SavingMovesTheCleanStateAndANewChangeDropsTheRedo) {
  ImageDocument document;
  document.ChangeBytes(0, 1, [](MemoryImage& i) { i.SetByte(0, 1); });
  document.ChangeBytes(0, 1, [](MemoryImage& i) { i.SetByte(0, 2); });
  document.MarkSaved();
  EXPECT_FALSE(document.IsModified());
  EXPECT_FALSE(document.IsByteChanged(0));
  document.Undo();
  EXPECT_TRUE(document.IsModified());  // the saved file holds 2
  EXPECT_TRUE(document.IsByteChanged(0));
  EXPECT_FALSE(document.IsByteChanged(1));
  document.Redo();
  EXPECT_FALSE(document.IsModified());
  document.Undo();
  document.ChangeBytes(1, 1, [](MemoryImage& i) { i.SetByte(1, 9); });
  EXPECT_FALSE(document.CanRedo());
  // The saved state can no longer be reached by undo or redo.
  while (document.Undo()) EXPECT_TRUE(document.IsModified());
}

TEST(ImageDocument, LargeFillsAndLoadsCostTheirChangeNotTheirSize) {
  constexpr std::int32_t kBytes = 16 << 20;
  ImageDocument document;
  document.Change([](MemoryImage& i) { i.SetDataCount(kBytes); });
  const std::size_t after_resize = document.HistoryBytes();
  EXPECT_LT(after_resize, 4096u);  // the old 255 bytes
  document.ChangeBytes(0, kBytes, [](MemoryImage& i) { ApplyToAll(i, EditOperation::Fill, 0x00); });
  EXPECT_LT(document.HistoryBytes() - after_resize, 4096u);  // 16 MiB of FF replaced: one run
  const std::size_t before_load = document.HistoryBytes();
  document.Change([](MemoryImage& i) { i.SetStore(RandomBytes(kBytes, 5)); });
  EXPECT_LT(document.HistoryBytes() - before_load, 4096u);  // the old store, all zeros
  // Undoing the load keeps the random store once, as the redo.
  document.Undo();
  EXPECT_GE(document.HistoryBytes(), std::size_t{kBytes});
  EXPECT_LT(document.HistoryBytes(), std::size_t{kBytes} + (std::size_t{kBytes} >> 6));
}

TEST(ImageDocument, TheMemoryLimitDropsTheOldestSteps) {
  ImageDocument document;
  document.Change([](MemoryImage& i) { i.SetDataCount(100'000); });
  document.SetHistoryLimit(350'000);
  for (unsigned n = 0; n < 5; ++n)
    document.ChangeBytes(0, 100'000, [n](MemoryImage& i) { i.SetStore(RandomBytes(100'000, 10 + n)); });
  EXPECT_LE(document.HistoryBytes(), 350'000u);
  EXPECT_EQ(document.UndoCount(), 3u);
  const auto third = RandomBytes(100'000, 12);
  document.Undo();
  document.Undo();
  EXPECT_EQ(document.Image().Bytes(), third);
  EXPECT_TRUE(document.Undo());
  EXPECT_FALSE(document.Undo());
}

TEST(ImageDocument, ListenersHearShapeAndByteChangesAndTransfersAreOneStep) {
  ImageDocument document;
  std::vector<DocumentChange> heard;
  const int id = document.Subscribe([&](DocumentChange change) { heard.push_back(change); });
  document.ChangeBytes(0, 1, [](MemoryImage& i) { i.SetByte(0, 0); });
  document.Change([](MemoryImage& i) { i.SetDataCount(20); });
  document.Undo();
  document.BeginTransfer();
  for (int n = 0; n < 10; ++n) document.TransferImage().SetByte(n, static_cast<std::uint8_t>(n));
  document.EndTransfer();
  EXPECT_EQ(heard, (std::vector<DocumentChange>{DocumentChange::kBytes, DocumentChange::kShape,
                                                DocumentChange::kShape, DocumentChange::kBytes}));
  EXPECT_EQ(document.UndoCount(), 2u);
  document.Undo();
  EXPECT_EQ(document.Image().GetByte(5), 0xFF);
  document.Unsubscribe(id);
  document.Redo();
  EXPECT_EQ(heard.size(), 5u);
}

TEST(CellValueMask, FourteenBitWordAreasFlagWiderValues) {
  MemoryImage image;
  image.SetDataCount(8);
  EXPECT_EQ(CellValueMask(image), std::nullopt);  // 8-bit
  image.SetDataSize(DataSize::dsWord);
  EXPECT_EQ(CellValueMask(image), std::nullopt);  // erased to FFFF: all sixteen bits
  image.SetDefaultData(0x3FFF);
  ASSERT_EQ(CellValueMask(image), std::uint16_t{0x3FFF});
  image.SetCellValue(0, 0x3FFF);
  image.SetCellValue(1, 0x4000);
  image.SetCellValue(2, 0x0000);
  image.SetCellValue(3, 0xC001);
  EXPECT_EQ(CellsWiderThan(image, 0x3FFF), 2);
  image.SetDefaultData(0x3F00);
  EXPECT_EQ(CellValueMask(image), std::nullopt);
}

}  // namespace
}  // namespace zembrix
