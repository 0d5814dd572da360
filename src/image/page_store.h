// The bytes of a memory image, kept in pages of 256 KiB (the last one no longer than the store needs). A page
// that holds only the erased pattern it was made with is one shared, read-only page for every such page of
// every image, so an image of erased content costs its page table until a byte is written; a written page is
// the store's own. Copies of a store (an undo step, the saved state) share their pages until one side writes,
// which then copies only the page it writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zembrix {

class PageStore {
 public:
  static constexpr std::size_t kPageBits = 18;
  static constexpr std::size_t kPageBytes = std::size_t{1} << kPageBits;

  PageStore() = default;
  // `count` bytes of the erased `pattern`: its high byte at even indexes, its low byte at odd ones.
  PageStore(std::size_t count, std::uint16_t pattern);
  // A store holding a copy of `count` bytes.
  PageStore(const std::uint8_t* bytes, std::size_t count);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Indexes below size().
  std::uint8_t Get(std::size_t index) const { return pages_[index >> kPageBits]->bytes[index & kPageMask]; }
  void Set(std::size_t index, std::uint8_t value) {
    WritablePage(index >> kPageBits)[index & kPageMask] = value;
  }

  // Shrinks, or grows with bytes of the erased `pattern` (by the parity of their index).
  void Resize(std::size_t count, std::uint16_t pattern);

  // Calls visit(offset, data, length) for the bytes first .. first + count - 1 (within size()), one run per
  // page, in order; `erased` tells a run of a page that was never written (its bytes are its pattern).
  template <typename Visit>
  void Read(std::size_t first, std::size_t count, Visit&& visit) const {
    for (std::size_t at = first, end = first + count; at < end;) {
      const Page& page = *pages_[at >> kPageBits];
      const std::size_t in_page = at & kPageMask;
      const std::size_t length = std::min(end - at, kPageBytes - in_page);
      visit(at, static_cast<const std::uint8_t*>(page.bytes.data() + in_page), length, page.erased);
      at += length;
    }
  }
  // The same while visit returns true; false when a visit stopped it.
  template <typename Visit>
  bool ReadWhile(std::size_t first, std::size_t count, Visit&& visit) const {
    for (std::size_t at = first, end = first + count; at < end;) {
      const Page& page = *pages_[at >> kPageBits];
      const std::size_t in_page = at & kPageMask;
      const std::size_t length = std::min(end - at, kPageBytes - in_page);
      if (!visit(at, static_cast<const std::uint8_t*>(page.bytes.data() + in_page), length)) return false;
      at += length;
    }
    return true;
  }
  // The same with writable runs: the pages are made the store's own first.
  template <typename Visit>
  void Write(std::size_t first, std::size_t count, Visit&& visit) {
    for (std::size_t at = first, end = first + count; at < end;) {
      std::uint8_t* page = WritablePage(at >> kPageBits);
      const std::size_t in_page = at & kPageMask;
      const std::size_t length = std::min(end - at, kPageBytes - in_page);
      visit(at, page + in_page, length);
      at += length;
    }
  }

  void CopyOut(std::size_t first, std::size_t count, std::uint8_t* out) const;
  void CopyIn(std::size_t first, const std::uint8_t* bytes, std::size_t count);
  // Writable room for `count` bytes from `first` when they lie in one page, otherwise nullptr.
  std::uint8_t* WritableInPage(std::size_t first, std::size_t count) {
    if ((first >> kPageBits) != ((first + count - 1) >> kPageBits)) return nullptr;
    return WritablePage(first >> kPageBits) + (first & kPageMask);
  }
  // `count` bytes from `first` at one address: in their page when they lie in one, otherwise copied to
  // `scratch` (room for `count` bytes).
  const std::uint8_t* Contiguous(std::size_t first, std::size_t count, std::uint8_t* scratch) const;
  std::vector<std::uint8_t> ToVector() const;

  // Makes every page the store's own, so that writes from here on change no page table (a transfer
  // writing from another thread while views read).
  void OwnAllPages();
  // Puts the shared erased page in the place of every page that holds one repeated pair of bytes, so that
  // a store kept aside (an undo step) costs nothing for them.
  void ShareUniformPages();
  // Memory held by pages that are not shared erased pages (a page shared with another store counts in
  // both), and by the page table.
  std::size_t MemoryBytes() const;
  // Whether the bytes equal; pages shared by both are not compared byte by byte.
  bool operator==(const PageStore& other) const;

 private:
  static constexpr std::size_t kPageMask = kPageBytes - 1;
  struct Page {
    std::vector<std::uint8_t> bytes;  // kPageBytes for erased pages, at least the store's part for others
    bool erased = false;
  };
  // The shared page of `pattern`.
  static std::shared_ptr<Page> ErasedPage(std::uint16_t pattern);
  // How many bytes of page `page` lie in the store.
  std::size_t PartInStore(std::size_t page) const {
    return std::min(kPageBytes, size_ - (page << kPageBits));
  }
  // A page of the store's own, copied from what it was first when that is shared.
  std::uint8_t* WritablePage(std::size_t page) {
    const std::shared_ptr<Page>& held = pages_[page];
    return !held->erased && held.use_count() == 1 ? held->bytes.data() : OwnPage(page);
  }
  std::uint8_t* OwnPage(std::size_t page);

  std::vector<std::shared_ptr<Page>> pages_;
  std::size_t size_ = 0;
};

}  // namespace zembrix
