// ImageDocument: changes as history steps, undo and redo, the saved state and the listeners.
#include "image/image_document.h"

#include <algorithm>
#include <stdexcept>

namespace zembrix {

ImageDocument::Shape ImageDocument::CurrentShape() const {
  return {image_.DataCount(), image_.GetDataSize(), image_.BegAddr(), image_.DefaultData()};
}

ImageDocument::Step ImageDocument::CaptureWhole() const {
  Step step;
  step.shape = CurrentShape();
  step.whole = true;
  step.store = image_.Store();
  return step;
}

ImageDocument::Step ImageDocument::CaptureRange(std::int64_t offset, std::int64_t count) const {
  Step step;
  step.shape = CurrentShape();
  step.offset = offset;
  step.bytes = PackedBytes(image_.Store(), static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  return step;
}

bool ImageDocument::SameAsImage(const Step& step) const {
  if (step.shape != CurrentShape()) return false;
  if (step.whole) return step.store == image_.Store();
  return step.bytes.Equals(image_.Store(), static_cast<std::size_t>(step.offset));
}

void ImageDocument::Restore(const Step& step) {
  if (step.whole)
    image_.SetStore(step.store);
  else
    step.bytes.UnpackTo(image_.Store(), static_cast<std::size_t>(step.offset));
  image_.SetDataSize(step.shape.data_size);
  image_.SetBegAddr(step.shape.beg_addr);
  image_.SetDefaultData(step.shape.default_data);
}

void ImageDocument::Swap(Step& step) {
  Step now =
      step.whole ? CaptureWhole() : CaptureRange(step.offset, static_cast<std::int64_t>(step.bytes.size()));
  Restore(step);
  step.shape = now.shape;
  step.bytes = std::move(now.bytes);
  step.store = std::move(now.store);
  step.store.ShareUniformPages();
}

void ImageDocument::KeepBaseline() {
  if (baseline_taken_) return;
  baseline_ = image_.Store();
  baseline_taken_ = true;
}

bool ImageDocument::ChangeBytes(std::int64_t first, std::int64_t count,
                                const std::function<void(MemoryImage&)>& edit, std::uint64_t merge_key) {
  const std::int64_t size = image_.DataCount();
  const std::int64_t begin = std::clamp<std::int64_t>(first, 0, size);
  const std::int64_t end = std::clamp<std::int64_t>(count > 0 ? first + count : first, begin, size);
  // A keystroke that continues the cell edit of the last step keeps that step's older bytes.
  const bool merging = merge_key != 0 && redo_.empty() && !undo_.empty() &&
                       undo_.back().merge_key == merge_key && !undo_.back().whole &&
                       undo_.back().offset == begin &&
                       static_cast<std::int64_t>(undo_.back().bytes.size()) == end - begin &&
                       undo_.back().state_after == current_state_ && saved_state_ != current_state_;
  Step before = CaptureRange(begin, end - begin);
  Apply(before, edit);
  if (image_.DataCount() != size) throw std::logic_error("a change in place resized the image");
  if (SameAsImage(before)) return false;
  if (merging) {
    if (SameAsImage(undo_.back())) {
      // Typed back to what the cell held before the edit: the step is gone.
      history_bytes_ -= undo_.back().Memory();
      current_state_ = undo_.back().state_before;
      undo_.pop_back();
    }
  } else {
    before.merge_key = merge_key;
    Record(std::move(before));
  }
  Notify(DocumentChange::kBytes);
  return true;
}

void ImageDocument::Apply(const Step& before, const std::function<void(MemoryImage&)>& edit) {
  KeepBaseline();
  try {
    edit(image_);
  } catch (...) {
    Restore(before);
    throw;
  }
}

bool ImageDocument::RecordWhole(Step before) {
  if (SameAsImage(before)) return false;
  before.store.ShareUniformPages();
  const bool shape_changed = before.shape != CurrentShape();
  Record(std::move(before));
  Notify(shape_changed ? DocumentChange::kShape : DocumentChange::kBytes);
  return true;
}

bool ImageDocument::Change(const std::function<void(MemoryImage&)>& edit) {
  Step before = CaptureWhole();
  Apply(before, edit);
  return RecordWhole(std::move(before));
}

void ImageDocument::SetDataSize(DataSize size) {
  if (size == image_.GetDataSize()) return;
  image_.SetDataSize(size);
  Notify(DocumentChange::kCellSize);
}

void ImageDocument::BeginTransfer() {
  transfer_ = CaptureWhole();
  KeepBaseline();
  // The transfer writes from its own thread while the views may read: no page may change hands then.
  image_.Store().OwnAllPages();
}

bool ImageDocument::EndTransfer() {
  if (!transfer_) return false;
  Step before = std::move(*transfer_);
  transfer_.reset();
  return RecordWhole(std::move(before));
}

void ImageDocument::Record(Step step) {
  step.state_before = current_state_;
  step.state_after = ++next_state_;
  current_state_ = step.state_after;
  for (const Step& dropped : redo_) history_bytes_ -= dropped.Memory();
  redo_.clear();
  history_bytes_ += step.Memory();
  undo_.push_back(std::move(step));
  TrimToLimit();
}

void ImageDocument::DropOldest() {
  history_bytes_ -= undo_.front().Memory();
  undo_.pop_front();
}

void ImageDocument::TrimToLimit() {
  while (history_bytes_ > history_limit_ && !undo_.empty()) DropOldest();
  // Then the redo steps, farthest from the present first.
  while (history_bytes_ > history_limit_ && !redo_.empty()) {
    history_bytes_ -= redo_.front().Memory();
    redo_.erase(redo_.begin());
  }
}

void ImageDocument::SetHistoryLimit(std::size_t bytes) {
  history_limit_ = bytes;
  TrimToLimit();
  Notify(DocumentChange::kState);
}

bool ImageDocument::Undo() {
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  const DocumentChange change = Replay(step, true);
  redo_.push_back(std::move(step));
  Notify(change);
  return true;
}

bool ImageDocument::Redo() {
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  const DocumentChange change = Replay(step, false);
  undo_.push_back(std::move(step));
  Notify(change);
  return true;
}

DocumentChange ImageDocument::Replay(Step& step, bool back) {
  history_bytes_ -= step.Memory();
  const Shape shape = CurrentShape();
  KeepBaseline();
  Swap(step);
  current_state_ = back ? step.state_before : step.state_after;
  if (back) step.merge_key = 0;  // a step once undone never merges with later edits
  history_bytes_ += step.Memory();
  return shape != CurrentShape() ? DocumentChange::kShape : DocumentChange::kBytes;
}

void ImageDocument::ClearHistory() {
  undo_.clear();
  redo_.clear();
  history_bytes_ = 0;
  Notify(DocumentChange::kState);
}

void ImageDocument::MarkSaved() {
  saved_state_ = current_state_;
  baseline_ = PageStore();
  baseline_taken_ = false;
  Notify(DocumentChange::kState);
}

bool ImageDocument::IsByteChanged(std::int64_t index) const {
  if (!baseline_taken_ || index < 0 || index >= image_.DataCount()) return false;
  if (index >= static_cast<std::int64_t>(baseline_.size())) return true;
  return image_.Store().Get(static_cast<std::size_t>(index)) !=
         baseline_.Get(static_cast<std::size_t>(index));
}

void ImageDocument::SetFile(std::string name, int kind, bool exchanged) {
  file_name_ = std::move(name);
  file_kind_ = kind;
  file_exchanged_ = exchanged;
  chip_name_.clear();
  Notify(DocumentChange::kState);
}

void ImageDocument::SetReadFromChip(std::string chip) {
  file_name_.clear();
  file_kind_ = -1;
  file_exchanged_ = false;
  chip_name_ = std::move(chip);
  Notify(DocumentChange::kState);
}

int ImageDocument::Subscribe(Listener listener) {
  listeners_.emplace_back(++next_listener_, std::move(listener));
  return next_listener_;
}

void ImageDocument::Unsubscribe(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void ImageDocument::Notify(DocumentChange change) {
  ++revision_;
  // A listener may unsubscribe (a view going away) while being told.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners)
    if (std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& e) { return e.first == id; }))
      listener(change);
}

}  // namespace zembrix
