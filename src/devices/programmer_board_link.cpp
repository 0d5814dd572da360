// The programmer board as the socket families' link: the routine guard, the port set-up, the transfers.
#include "devices/programmer_board_link.h"

#include <vector>

#include "devices/device_core.h"
#include "devices/protocol.h"
#include "image/memory_image.h"
#include "link/send_thread.h"
#include "link/serial_port.h"

namespace zembrix {
namespace {

TransferProgress ProgressOf(DeviceCore& device) {
  return TransferProgress{[&device] { device.ResetProgressOnMain(); },
                          [&device](int p) { device.ShowProgressOnMain(p); }};
}

}  // namespace

ProgrammerBoardLink::ProgrammerBoardLink(DeviceCore& device, std::string family_code)
    : device_(device), family_code_(std::move(family_code)) {}

void ProgrammerBoardLink::RunRoutineOnPort(const std::function<void()>& work) {
  TComm* comm = device_.Comm();
  auto finish = [&] {
    if (comm != nullptr) {
      try {
        comm->Close();
      } catch (...) {
        // Closing after a failure must not hide the failure itself.
      }
    }
    device_.PostFinished();
  };
  try {
    // Opening belongs inside the guard: a port that cannot be opened still ends the operation (and closes
    // the progress window) with its message.
    if (comm != nullptr && !comm->IsOpen()) comm->Open();
    work();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void ProgrammerBoardLink::PreparePort(bool for_read) {
  TSendThread& thread = device_.Thread();
  thread.Purge();
  thread.SetTimeouts(1000, 1, 1000, 1, 1000, 1);
  if (for_read) thread.SetEventChar('\n');
}

void ProgrammerBoardLink::ReadAreaToImage(std::size_t area, MemoryImage& image, int digits, int selector) {
  const TransferProgress progress = ProgressOf(device_);
  // The reply lands in one piece of memory and then in the image, also when the read fails part way, so
  // that what came is kept.
  std::vector<std::uint8_t> bytes = image.Bytes();
  const auto keep = [&] { image.Store().CopyIn(0, bytes.data(), bytes.size()); };
  try {
    ReadAreaToStore(device_.Thread(), device_.Areas().at(area), bytes, digits, selector, &progress);
  } catch (...) {
    keep();
    throw;
  }
  keep();
}

void ProgrammerBoardLink::ReadAreaToBuffer(std::size_t area, std::span<std::uint8_t> buffer,
                                           std::int64_t highest_index, int digits, int selector) {
  zembrix::ReadAreaToBuffer(device_.Thread(), device_.Areas().at(area), buffer, highest_index, digits,
                            selector);
}

void ProgrammerBoardLink::WriteAreaFromImage(std::size_t area, const MemoryImage& image, int digits,
                                             int selector) {
  const TransferProgress progress = ProgressOf(device_);
  zembrix::WriteAreaFromImage(device_.Thread(), device_.Areas().at(area), image, digits, selector, &progress);
}

void ProgrammerBoardLink::WriteAreaValue(std::size_t area, const std::string& value, int selector) {
  zembrix::WriteAreaValue(device_.Thread(), device_.Areas().at(area), value, selector);
}

}  // namespace zembrix
