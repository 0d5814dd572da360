// Pages of the image store: the shared erased pages, copy on write, growth with the pattern.
#include "image/page_store.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace zembrix {

std::shared_ptr<PageStore::Page> PageStore::ErasedPage(std::uint16_t pattern) {
  // Held weakly, so that a pattern no image uses any more gives its page back; the last few made are
  // also held, so that images made and dropped one after another do not fill a page each time.
  static std::mutex mutex;
  static std::map<std::uint16_t, std::weak_ptr<Page>> pages;
  static std::array<std::shared_ptr<Page>, 4> recent;
  static std::size_t next_recent = 0;
  std::lock_guard lock(mutex);
  std::weak_ptr<Page>& slot = pages[pattern];
  if (std::shared_ptr<Page> page = slot.lock()) return page;
  auto page = std::make_shared<Page>();
  page->bytes.resize(kPageBytes);
  for (std::size_t i = 0; i < kPageBytes; i += 2) {
    page->bytes[i] = static_cast<std::uint8_t>(pattern >> 8);
    page->bytes[i + 1] = static_cast<std::uint8_t>(pattern & 0xFF);
  }
  page->erased = true;
  slot = page;
  recent[next_recent++ % recent.size()] = page;
  return page;
}

PageStore::PageStore(std::size_t count, std::uint16_t pattern) {
  Resize(count, pattern);
}

PageStore::PageStore(const std::uint8_t* bytes, std::size_t count) {
  Resize(count, 0xFFFF);
  CopyIn(0, bytes, count);
}

std::uint8_t* PageStore::OwnPage(std::size_t index) {
  std::shared_ptr<Page>& page = pages_[index];
  auto own = std::make_shared<Page>();
  const std::size_t length = std::min(page->bytes.size(), PartInStore(index));
  own->bytes.assign(page->bytes.begin(), page->bytes.begin() + static_cast<std::ptrdiff_t>(length));
  page = std::move(own);
  return page->bytes.data();
}

void PageStore::Resize(std::size_t count, std::uint16_t pattern) {
  const std::size_t old_size = size_;
  const std::size_t pages = (count + kPageBytes - 1) >> kPageBits;
  if (count > old_size && (old_size & kPageMask) != 0) {
    // The rest of the last page takes the pattern, unless it is that pattern's page already.
    const std::shared_ptr<Page> erased = ErasedPage(pattern);
    if (pages_.back() != erased) {
      const std::size_t last = pages_.size() - 1;
      const std::size_t end = std::min(count - (last << kPageBits), kPageBytes);
      WritablePage(last);
      std::vector<std::uint8_t>& bytes = pages_[last]->bytes;
      if (bytes.size() < end) bytes.resize(end);
      for (std::size_t i = old_size & kPageMask; i < end; ++i) bytes[i] = erased->bytes[i];
    }
  }
  if (pages > pages_.size()) {
    pages_.resize(pages, ErasedPage(pattern));
  } else {
    pages_.resize(pages);
    pages_.shrink_to_fit();
  }
  size_ = count;
}

void PageStore::CopyOut(std::size_t first, std::size_t count, std::uint8_t* out) const {
  Read(first, count, [&](std::size_t at, const std::uint8_t* bytes, std::size_t length, bool) {
    std::memcpy(out + (at - first), bytes, length);
  });
}

void PageStore::CopyIn(std::size_t first, const std::uint8_t* bytes, std::size_t count) {
  Write(first, count, [&](std::size_t at, std::uint8_t* out, std::size_t length) {
    std::memcpy(out, bytes + (at - first), length);
  });
}

const std::uint8_t* PageStore::Contiguous(std::size_t first, std::size_t count, std::uint8_t* scratch) const {
  if (count == 0) return scratch;
  if ((first >> kPageBits) == ((first + count - 1) >> kPageBits))
    return pages_[first >> kPageBits]->bytes.data() + (first & kPageMask);
  CopyOut(first, count, scratch);
  return scratch;
}

std::vector<std::uint8_t> PageStore::ToVector() const {
  std::vector<std::uint8_t> bytes(size_);
  CopyOut(0, size_, bytes.data());
  return bytes;
}

void PageStore::OwnAllPages() {
  for (std::size_t i = 0; i < pages_.size(); ++i) WritablePage(i);
}

std::size_t PageStore::MemoryBytes() const {
  std::size_t bytes = sizeof(*this) + pages_.capacity() * sizeof(pages_[0]);
  for (const auto& page : pages_)
    if (!page->erased) bytes += sizeof(Page) + page->bytes.capacity();
  return bytes;
}

void PageStore::ShareUniformPages() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const Page& page = *pages_[i];
    const std::size_t length = PartInStore(i);
    if (page.erased || length < 2) continue;
    const std::uint8_t* bytes = page.bytes.data();
    if (std::memcmp(bytes, bytes + 2, length - 2) == 0)
      pages_[i] = ErasedPage(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
  }
}

bool PageStore::operator==(const PageStore& other) const {
  if (size_ != other.size_) return false;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] == other.pages_[i]) continue;
    if (std::memcmp(pages_[i]->bytes.data(), other.pages_[i]->bytes.data(), PartInStore(i)) != 0)
      return false;
  }
  return true;
}

}  // namespace zembrix
