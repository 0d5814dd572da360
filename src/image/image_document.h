// ImageDocument: one memory image of the program together with what belongs to it as a document: the
// file it was loaded from or saved to, the edit history (undo and redo), the saved state, and the
// listeners (the grids, the window) told about every change. Every change to the image goes through
// here, so that each one is undoable and each view repaints without being asked to.
//
// The history keeps changes, not copies: a step holds the bytes its change replaced (packed, so a
// filled or erased stretch costs a few bytes; a change of the whole image holds the old store itself,
// whose pages it shares with the image until either is written), and undoing swaps them with the bytes
// now there, which become the step's redo. Steps past the memory limit are dropped, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/memory_image.h"
#include "image/packed_bytes.h"

namespace zembrix {

// What a change notification is about: bytes only; the image's size or addresses (the views recompute
// their rows); only the cell size it is shown with (rows too, but its range stays); or only the
// document's state (modified mark, file name, history).
enum class DocumentChange { kBytes, kShape, kCellSize, kState };

class ImageDocument {
 public:
  using Listener = std::function<void(DocumentChange)>;
  static constexpr std::size_t kDefaultHistoryLimit = std::size_t{256} << 20;

  ImageDocument() = default;
  ImageDocument(const ImageDocument&) = delete;
  ImageDocument& operator=(const ImageDocument&) = delete;

  const MemoryImage& Image() const { return image_; }

  // --- Changes. Each one that alters the image becomes one undo step (a change that alters nothing
  // records nothing); listeners are told after it. When `edit` throws, the image is put back as it was
  // and the exception passes on. They return whether the image changed.
  //
  // A change of bytes in place: `edit` may write the bytes from `first` to `first + count - 1` (clipped
  // to the image) and must not resize the image. Steps with the same non-zero merge key that follow each
  // other directly become one step (the keystrokes of one cell edit).
  bool ChangeBytes(std::int64_t first, std::int64_t count, const std::function<void(MemoryImage&)>& edit,
                   std::uint64_t merge_key = 0);
  // A change of anything (load, resize, new addresses): the old store is kept once.
  bool Change(const std::function<void(MemoryImage&)>& edit);
  // The cell size the image is shown and edited with; not a change of the image's bytes, so no step.
  void SetDataSize(DataSize size);

  // --- Transfers that write the store directly from elsewhere (a chip read on the transport thread).
  // Between BeginTransfer and EndTransfer the image is written through TransferImage; EndTransfer (on
  // the thread that owns the views) records what changed as one step and tells the listeners. Outside a
  // transfer, TransferImage is for readers and for front ends without views or history (the CLI).
  void BeginTransfer();
  MemoryImage& TransferImage() { return image_; }
  bool EndTransfer();

  // --- History.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();
  std::size_t UndoCount() const { return undo_.size(); }
  // Forgets every step (a state the user never made, such as the restored start-up settings).
  void ClearHistory();
  // Memory the steps hold, and the limit past which the oldest are dropped.
  std::size_t HistoryBytes() const { return history_bytes_; }
  void SetHistoryLimit(std::size_t bytes);

  // --- Saved state. The image is modified while it differs from the last load, save or chip transfer;
  // undoing back to that state makes it unmodified again.
  bool IsModified() const { return current_state_ != saved_state_; }
  void MarkSaved();
  // Whether byte `index` differs from the saved state (bytes past the saved size count as changed).
  bool IsByteChanged(std::int64_t index) const;
  // False while no byte can differ from the saved state (nothing changed since), so views skip the test.
  bool HasChanges() const { return baseline_taken_; }

  // Whether the image exists only here: modified, or read from a chip and saved to no file since. Leaving,
  // or replacing the image, asks first while this holds.
  bool NeedsSaving() const { return IsModified() || !chip_name_.empty(); }

  // The file the image was last loaded from or saved to, and the kind of file it is (the number the
  // recent-files list stores; -1 while there is none). exchanged: the two bytes of each word lie the other
  // way round in the file (a toolchain's low-byte-first words in this high-byte-first image), so that
  // loading the file again the same way gives this image back.
  const std::string& FileName() const { return file_name_; }
  int FileKind() const { return file_kind_; }
  bool FileExchanged() const { return file_exchanged_; }
  void SetFile(std::string name, int kind, bool exchanged = false);
  // The image is what was just read from the chip `chip`: it belongs to no file (a Save asks for a name)
  // and needs saving until it is saved. Empty when the image did not come from a chip.
  const std::string& ChipName() const { return chip_name_; }
  void SetReadFromChip(std::string chip);

  // Counts every notification; a view that caches anything can compare it.
  std::uint64_t Revision() const { return revision_; }
  // Listeners are called on the thread that makes the change.
  int Subscribe(Listener listener);
  void Unsubscribe(int id);

 private:
  struct Shape {
    std::int32_t data_count;
    DataSize data_size;
    std::uint32_t beg_addr;
    std::uint16_t default_data;
    bool operator==(const Shape&) const = default;
  };
  // The image on the other side of a step: its shape and the bytes from `offset` on, or the whole store
  // when `whole`.
  struct Step {
    Shape shape;
    bool whole = false;
    std::int64_t offset = 0;
    PackedBytes bytes;
    PageStore store;
    std::uint64_t state_before = 0;
    std::uint64_t state_after = 0;
    std::uint64_t merge_key = 0;
    std::size_t Memory() const {
      return sizeof(Step) + bytes.MemoryBytes() + (whole ? store.MemoryBytes() : 0);
    }
  };

  Shape CurrentShape() const;
  // Runs edit on the image; if it throws, the image goes back to before and the exception goes on.
  void Apply(const Step& before, const std::function<void(MemoryImage&)>& edit);
  // Records a whole-image step unless nothing changed, and announces the change; false when nothing did.
  bool RecordWhole(Step before);
  Step CaptureWhole() const;
  Step CaptureRange(std::int64_t offset, std::int64_t count) const;
  // Puts the step's side into the image and the image's side into the step.
  void Swap(Step& step);
  // Takes a step out of the history back (undo) or forward (redo) on the image; gives the change to announce
  // once the step sits in the other list.
  DocumentChange Replay(Step& step, bool back);
  void Restore(const Step& step);
  bool SameAsImage(const Step& step) const;
  void Record(Step step);
  void DropOldest();
  void TrimToLimit();
  void KeepBaseline();
  void Notify(DocumentChange change);

  MemoryImage image_;
  std::deque<Step> undo_;
  std::vector<Step> redo_;
  std::size_t history_bytes_ = 0;
  std::size_t history_limit_ = kDefaultHistoryLimit;
  std::optional<Step> transfer_;
  std::uint64_t next_state_ = 0;
  std::uint64_t current_state_ = 0;
  std::uint64_t saved_state_ = 0;
  // The bytes of the saved state, taken at the first change after it (empty while unchanged since); it
  // shares the pages nobody wrote since.
  PageStore baseline_;
  bool baseline_taken_ = false;
  std::string file_name_;
  int file_kind_ = -1;
  bool file_exchanged_ = false;
  std::string chip_name_;
  std::uint64_t revision_ = 0;
  int next_listener_ = 0;
  std::vector<std::pair<int, Listener>> listeners_;
};

// The two images of the window (and of a device run): "Data" and "EEPROM memory".
struct Workspace {
  ImageDocument code;
  ImageDocument eeprom;
};

}  // namespace zembrix
