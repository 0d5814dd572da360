// What the in-circuit families (PIC16 ICSP and AVR serial programming through an adapter, adapters/) share
// beyond the device core: no programmer detection, the frame creation that opens the adapter and sets the
// lines idle, the routine guard (lines idle, then the finished message; the port stays open), the
// routine set-up of the buttons with the verify listing, the stop check between words and the bounds of
// an area.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "devices/parameters.h"  // before the device core, which uses its PatternField

#include "adapters/icp_adapter.h"
#include "adapters/wiring.h"
#include "devices/device_core.h"

namespace zembrix {

// An area's word count and width as the in-circuit routines take them.
struct IcpAreaBounds {
  std::int32_t count = 0;
  std::int32_t width = 0;
};

class IcpFamilyCore : public DeviceCore {
 public:
  explicit IcpFamilyCore(DeviceHost& host);
  // Stops a routine still running before the adapter it uses goes.
  ~IcpFamilyCore() override;

  // The base creation, then: the port opened if it is closed, and the lines idle. A port that cannot be
  // opened fails the creation with the port's message.
  std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                    const std::string& name) override;

  // Read (Verifying() false) and Verify (Verifying() true, Errors() emptied) run ReadChip; Write and Erase
  // their routines. Blank check and ReInit are not offered by these families and keep Routine() as it is.
  void SelectRoutine(DeviceOperation operation) override;
  // Blank check has no routine here (a family that has one says so).
  bool OperationAvailable(DeviceOperation operation) const override {
    return operation != DeviceOperation::opBlankCheck;
  }

  // The lines.
  virtual void SetLinesIdle() = 0;
  // The protocol whose column of the wiring table the adapter takes.
  virtual IcpProtocol Protocol() const = 0;
  // The chip as an adapter with its own firmware needs to know it (sizes and pages from the catalogue).
  virtual IcpTarget Target() const { return {}; }
  // The adapter for the host's port and wiring, made again when either changed since it was made.
  IcpAdapter& Adapter();

  // The waits of the routines (real sleeps; a measurement may replace them).
  std::function<void(std::chrono::milliseconds)> Sleep;

  // The routines (run on the transport thread).
  virtual void ReadChip() = 0;
  virtual void WriteChip() = 0;
  virtual void EraseChip() = 0;

 protected:
  // Runs a routine: whatever happens, the lines go idle and the finished message is posted; the first
  // failure (the routine's, else that of the idle lines) is raised afterwards. The port stays open.
  void RunRoutineWithIdleLines(const std::function<void()>& routine);
  // The silent abort once the thread has been asked to stop.
  void StopCheck();
  // StartAddr and EndAddr in 0..0xFFFF, Width in 0..16 and EndAddr at most one below StartAddr, else
  // "Range check error".
  static IcpAreaBounds BoundsOf(const TAreaData& area);
  // round(done * 100 / count), halves to even.
  static int PercentOf(std::int64_t done, std::int64_t count);
  // Runs fn where the parameter tree lives (the main thread) and waits.
  void OnMainThread(const std::function<void()>& fn);
  // Waits are timed on the host, after everything sent so far has reached the pins.
  void Wait(int milliseconds) {
    Flush();
    Sleep(std::chrono::milliseconds(milliseconds));
  }
  // Inside a routine, what brings nothing back is held and goes out with the next exchange that brings
  // an answer, before the next wait or line change, or when the routine ends: an adapter that streams then
  // sends a page or a row in one transfer, and the order on the pins is the same as when each went out at
  // once. Calls made outside a routine go out at once.
  bool Holding() const { return holding_; }
  // Sends what is held (the families that hold override it; they call it before every line change).
  virtual void Flush() {}
  // Whether the Verify now running reads back only what the last Write programmed: it follows that Write,
  // and that Write erased the chip first and so left the erased words and pages of the image out.
  bool VerifyingWrittenOnly() const { return Verifying() && verify_written_only_ && write_skipped_erased_; }
  // Set by a Write: whether it erased the chip and then left the image's erased words out.
  void SetWriteSkippedErased(bool skipped) { write_skipped_erased_ = skipped; }

  std::unique_ptr<IcpAdapter> adapter_;
  std::string adapter_port_;
  IcpAdapterSettings adapter_settings_;

 private:
  bool holding_ = false;
  bool verify_written_only_ = false;
  bool write_skipped_erased_ = false;
};

}  // namespace zembrix
