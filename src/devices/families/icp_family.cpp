// The shared part of the in-circuit families.
#include "devices/families/icp_family.h"

#include <cmath>
#include <exception>
#include <thread>

#include "adapters/adapter_factory.h"
#include "devices/errors.h"
#include "link/comm_errors.h"
#include "link/send_thread.h"
#include "link/serial_port.h"

namespace zembrix {

IcpFamilyCore::IcpFamilyCore(DeviceHost& host)
    : DeviceCore(host), Sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {
  SetNeedsConnect(false);
  host.swap_hex_bytes = true;
  // Flash programming (on the AVRs, and in the PIC16F7x and 87xA programming-only cycles) can only clear
  // bits, and after an erase the image's erased words need no cycle at all: a Write of the program memory
  // erases the chip first unless told not to.
  SetEraseBeforeWrite(true);
}

IcpFamilyCore::~IcpFamilyCore() {
  if (ThreadSlot().RequestStop(true)) ThreadSlot().WaitUntilClear();
}

std::optional<DescriptionError> IcpFamilyCore::LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                                 const std::string& name) {
  std::optional<DescriptionError> error = DeviceCore::LoadFromCatalogue(catalogue, name);
  IcpAdapter& adapter = Adapter();
  adapter.Open();
  adapter.Forget();
  SetLinesIdle();
  return error;
}

IcpAdapter& IcpFamilyCore::Adapter() {
  const std::string port = Comm() != nullptr ? Comm()->DeviceName() : std::string();
  if (!adapter_ || port != adapter_port_ || Host().adapter != adapter_settings_) {
    std::unique_ptr<IcpAdapter> made;
    try {
      made = MakeIcpAdapter(Comm(), Host().adapter, Protocol(), Target());
    } catch (const std::invalid_argument& e) {
      throw EDeviceError(std::string(e.what()));
    }
    adapter_ = std::move(made);
    adapter_port_ = port;
    adapter_settings_ = Host().adapter;
  }
  return *adapter_;
}

void IcpFamilyCore::SelectRoutine(DeviceOperation operation) {
  switch (operation) {
    case DeviceOperation::opRead:
      SetVerifying(false);
      SetRoutine([this] { RunRoutineWithIdleLines([this] { ReadChip(); }); });
      break;
    case DeviceOperation::opVerify:
      SetVerifying(true);
      verify_written_only_ = TakeVerifyAfterWrite();
      Errors().clear();
      SetRoutine([this] { RunRoutineWithIdleLines([this] { ReadChip(); }); });
      break;
    case DeviceOperation::opWrite:
      write_skipped_erased_ = false;
      SetRoutine([this] { RunRoutineWithIdleLines([this] { WriteChip(); }); });
      break;
    case DeviceOperation::opErase:
      SetRoutine([this] { RunRoutineWithIdleLines([this] { EraseChip(); }); });
      break;
    case DeviceOperation::opBlankCheck:
      break;
  }
}

void IcpFamilyCore::RunRoutineWithIdleLines(const std::function<void()>& routine) {
  std::exception_ptr failure;
  try {
    // The port may have been closed and opened again since the last routine: its lines are not known.
    Adapter().Forget();
    holding_ = true;
    routine();
    holding_ = false;
    Flush();
  } catch (...) {
    failure = std::current_exception();
  }
  holding_ = false;
  try {
    // What was held when the routine failed still goes out, as it would have without holding.
    if (failure) Flush();
  } catch (...) {
  }
  try {
    SetLinesIdle();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    Adapter().Finish();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  PostFinished();
  if (failure) std::rethrow_exception(failure);
}

void IcpFamilyCore::StopCheck() {
  if (Thread().Terminated()) throw EAbort();
}

IcpAreaBounds IcpFamilyCore::BoundsOf(const TAreaData& area) {
  auto in_range = [](std::int32_t address) { return address >= 0 && address <= 0xFFFF; };
  if (!in_range(area.StartAddr) || !in_range(area.EndAddr) || area.Width < 0 || area.Width > 16) {
    throw ERangeError();
  }
  const std::int32_t count = area.EndAddr - area.StartAddr + 1;
  if (count < 0) throw ERangeError();
  return {count, area.Width};
}

int IcpFamilyCore::PercentOf(std::int64_t done, std::int64_t count) {
  return count <= 0 ? 0
                    : static_cast<int>(
                          std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(count)));
}

void IcpFamilyCore::OnMainThread(const std::function<void()>& fn) {
  Thread().SyncCall(fn);
}

}  // namespace zembrix
