// The device core: everything an open device frame knows and does apart from drawing itself. It holds the
// device's state (device_state.h: areas and ticks, parameters, signatures), the operation state (detected
// programmer, running thread, the family routine for the pressed button), and offers families the thread,
// the checks and progress reporting; a family reaches its chip through its link (the programmer board,
// programmer_board_link.h, or an in-circuit adapter). Family cores derive from it and register in
// DeviceClasses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "devices/device_host.h"
#include "devices/device_state.h"
#include "devices/operation_checks.h"
#include "devices/operation_table.h"
#include "devices/parameters.h"
#include "devices/protocol.h"
#include "link/send_thread_slot.h"

namespace zembrix {

class ProgrammerBoardLink;
class TComm;
class TSendThread;

// The progress window's status line for an operation.
struct OperationStatus {
  const char* text;
  std::uint32_t colour;  // 0xRRGGBB
};
OperationStatus StatusOf(DeviceOperation operation);

// The front end's side of a running operation (the progress window, or the CLI's progress bar). Reset and
// Show are called through the thread's SyncCall; Finished is the "operation finished" message and is
// called on the transport thread: it must only post, never wait for the main thread.
class OperationObserver {
 public:
  virtual ~OperationObserver() = default;
  virtual void ResetProgress() {}
  virtual void ShowProgress(int percent) { (void)percent; }
  virtual void OperationFinished() {}
  // When true, the text of an exception that escapes the routine goes to ThreadException (on the transport
  // thread) instead of the installed "Thread exception" reporter.
  virtual bool KeepsThreadExceptions() const { return false; }
  virtual void ThreadException(const std::string& text) { (void)text; }
};

// Detection of the programmer, run by CheckConnected when a family needs it; returns whether it succeeded.
// The window shows its detection window; the CLI runs a bounded number of attempts.
using ConnectHandler = std::function<bool(class DeviceCore&)>;

class DeviceCore {
 public:
  explicit DeviceCore(DeviceHost& host);
  virtual ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // Fills a freshly constructed core: ItemCaption, the port, then ReadDescription of "Chip " + name. Returns
  // where reading stopped, if it did (the frame stays open with what was read). The in-circuit families
  // extend it (they open the port and set the lines idle).
  virtual std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                            const std::string& name);

  // Empties the areas and the nodes and reads them (and sizes the images) from the catalogue section.
  std::optional<DescriptionError> ReadDescription(const DeviceCatalogue& catalogue, const std::string& name);

  // The image set-up of area i applied to the host (CODE to CodeGrid, EEPROM to EEPROMGrid).
  void ApplyAreaToGrid(std::size_t area_index);

  // The device as a document: areas and their ticks, the parameter tree, the signatures. Views listen to
  // it; the routines read it and put what the chip gave into it.
  DeviceState& State() { return state_; }
  const DeviceState& State() const { return state_; }
  // Shorthands for reading the state's areas and parameters.
  const TAreasData& Areas() const { return state_.Areas(); }
  const TNodesData& Nodes() const { return state_.Nodes(); }

  // The finding FindingsBefore makes of an unconfirmed fuse area before a Write: the window asks, the
  // command line refuses (the user names the values with --set instead).
  OperationFinding UnreadFusesFinding(const DeviceState::UnconfirmedArea& area) const;

  // After a Read or Write that came to its end: the images of the ticked CODE and EEPROM areas hold
  // nothing the chip lacks. After a Write they count as saved; after a Read they are the chip's, no
  // longer their file's, and need saving (leaving asks, a Save asks for a name).
  void MarkTransferredImages(DeviceOperation operation);

  // --- Operations (main thread)
  // A family sets the routine for the pressed button here (nullptr: no routine) and may prepare around
  // it. The default leaves the routine as it is.
  virtual void SelectRoutine(DeviceOperation operation) { (void)operation; }
  // Ensures the programmer was detected; throws the silent abort when detection failed.
  void CheckConnected();
  // ReInit: forget the detection and detect again at once.
  void ReInit();
  // Starts the transport thread on the port with the routine as its work and ThreadDone as its end; throws
  // the silent abort while a thread is already set. observer receives progress and the finished call.
  void StartThread(OperationObserver& observer);
  // Runs other work (a detection attempt) on a fresh thread; same refusal as StartThread.
  void StartThreadWith(std::function<void()> work, OperationObserver& observer);
  // The Percent the last ShowProgress reported.
  int Percent() const { return percent_.load(); }
  // Asks the running thread to stop and wakes its pending wait (Abort).
  void RequestStop(bool terminate = true);
  // Waits until the running thread has ended (its slot cleared).
  void WaitThreadDone();
  // Waits until the last started thread's body has ended completely, its exception report included.
  void WaitThreadFinished();
  bool ThreadRunning() const;

  void SetConnectHandler(ConnectHandler handler) { connect_handler_ = std::move(handler); }

  // --- Checks around an operation (see operation_checks.h)
  // What stands against the operation before anything is sent. The core finds image data beyond the
  // ticked CODE and EEPROM areas for Write and Verify; families add their own rules.
  virtual std::vector<OperationFinding> FindingsBefore(DeviceOperation operation) const;
  // Whether the chip can still be read back after the Write that just ended (false when that Write locked
  // it out of the interface, a fuse that disables serial programming, say).
  virtual bool CanVerifyAfterWrite() const { return true; }
  // Whether a Verify is to follow the operation that just ended: only a Write that came to its end, when
  // the user wants the check (the window's "Verify after write", the command line without --no-verify)
  // and the chip can still be read back. When a lock-out is the reason, OperationNote says so.
  bool VerifyFollows(DeviceOperation operation, bool succeeded, bool verify_wanted) const {
    return succeeded && operation == DeviceOperation::opWrite && verify_wanted && CanVerifyAfterWrite();
  }
  // What the user should know after the operation succeeded (what an erase left alone, say); empty for
  // nothing.
  virtual std::string OperationNote(DeviceOperation operation) const {
    (void)operation;
    return {};
  }
  // Decides findings met during an operation; called on the main thread. Empty: none goes through.
  void SetFindingResolver(FindingResolver resolver) { finding_resolver_ = std::move(resolver); }
  // Transport thread: asks the resolver on the main thread and returns when it lets the finding through;
  // otherwise records the finding and throws EOperationRefused.
  void ConfirmFinding(const OperationFinding& finding);
  // Transport thread, before Write and Erase: compares the chip's own signature (upper-case hex, in the
  // catalogue's form) with the catalogue's; a mismatch is a finding the resolver must let through
  // (--force on the command line, a question in the window). Nothing is checked without a Signature.
  void CheckChipSignature(DeviceOperation operation, const std::string& chip_signature);
  // The finding that stopped the last operation, if one did.
  std::optional<OperationFinding> LastRefusal() const;

  // --- For family routines (transport thread)
  // The running thread; only valid inside a routine.
  TSendThread& Thread();
  // Progress of the current operation, through SyncCall.
  void ResetProgress();
  void ShowProgress(int percent);
  // Posts the finished message to the observer.
  void PostFinished();
  // The observer's progress calls themselves (what ResetProgress/ShowProgress run on the main thread).
  void ResetProgressOnMain();
  void ShowProgressOnMain(int percent);

  // The programmer board the device is reached through (the socket families); none for the in-circuit
  // families, which hold their adapter.
  virtual ProgrammerBoardLink* Board() { return nullptr; }
  const ProgrammerBoardLink* Board() const { return const_cast<DeviceCore*>(this)->Board(); }

  DeviceHost& Host() { return host_; }
  const DeviceHost& Host() const { return host_; }

  // --- Frame fields
  std::string DeviceName;   // the section's device name
  std::string InitClass;    // the registry name the device was opened through
  std::string ItemCaption;  // lblDeviceName
  // Whether the read routine compares with the images (Verify) instead of filling them (Read).
  bool Verifying() const { return verifying_; }
  void SetVerifying(bool verifying) { verifying_ = verifying; }
  // Whether Write erases the chip first; empty for the families that never do (the window shows its check
  // box only where it has a value).
  std::optional<bool> EraseBeforeWrite() const { return erase_before_write_; }
  void SetEraseBeforeWrite(std::optional<bool> erase) { erase_before_write_ = erase; }
  // Whether an erase keeps the chip's factory calibration (read before, written back after); empty for the
  // parts that have none (the window shows its check box only where it has a value).
  std::optional<bool> KeepCalibration() const { return keep_calibration_; }
  void SetKeepCalibration(std::optional<bool> keep) { keep_calibration_ = keep; }
  // The Verify that follows a Write need only read back what that Write programmed (a Verify the user
  // starts compares the whole areas). A front end arms it just before it selects that Verify; the
  // in-circuit families take it when the Verify is selected, and starting any thread disarms it.
  void ArmVerifyAfterWrite() { verify_after_write_armed_ = true; }
  bool TakeVerifyAfterWrite() { return std::exchange(verify_after_write_armed_, false); }
  // The listing of the last Verify or Blank check, one line per difference.
  std::vector<std::string>& Errors() { return errors_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  // Differences of the last Verify or Blank check that the per-area limit left out of Errors().
  std::int64_t& UnlistedErrors() { return unlisted_errors_; }
  std::int64_t UnlistedErrors() const { return unlisted_errors_; }
  // Every difference the last Verify or Blank check found, listed or not.
  std::int64_t DifferenceCount() const;
  // A file loaded into the program-memory image for this device may hold more than program memory, as the
  // toolchain lays its HEX files out (the PIC18 ID locations, configuration bytes and data EEPROM far
  // above it): the family moves those sections where they belong (the EEPROM image, the parameters) and
  // cuts the image back to the program memory. Returns the rows of the areas that were given data.
  virtual std::vector<std::size_t> TakeFileSections(MemoryImage& code, MemoryImage& eeprom) {
    (void)code;
    (void)eeprom;
    return {};
  }
  // Whether the device offers the operation at all (a UV EPROM cannot be erased electrically); its button
  // is disabled when not.
  virtual bool OperationAvailable(DeviceOperation operation) const {
    (void)operation;
    return true;
  }
  // The bits of a word of the area being transferred (the in-circuit PIC routines).
  std::uint16_t DataMask() const { return data_mask_; }
  void SetDataMask(std::uint16_t mask) { data_mask_ = mask; }
  // Whether the programmer must be detected before an operation (the in-circuit families need none), and
  // whether it was.
  bool NeedsConnect() const { return needs_connect_; }
  void SetNeedsConnect(bool needs) { needs_connect_ = needs; }
  bool Connected() const { return connected_.load(); }
  void SetConnected(bool connected) { connected_.store(connected); }
  // The port the device works through (the host's). A reference to the member itself, so that a holder
  // (the in-circuit lines) follows the port LoadFromCatalogue sets.
  TComm* const& Comm() const { return comm_; }
  // The family routine for the pressed button (empty: none); StartThread runs it.
  const std::function<void()>& Routine() const { return routine_; }
  void SetRoutine(std::function<void()> routine) { routine_ = std::move(routine); }
  // The running transport thread, if any.
  SendThreadSlot& ThreadSlot() { return thread_slot_; }

 protected:
  DeviceHost& host_;

 private:
  void ThreadDone();
  DeviceState state_;
  bool verifying_ = false;
  std::optional<bool> erase_before_write_;
  std::optional<bool> keep_calibration_;
  bool verify_after_write_armed_ = false;
  std::vector<std::string> errors_;
  std::int64_t unlisted_errors_ = 0;
  std::uint16_t data_mask_ = 0;
  bool needs_connect_ = true;
  std::atomic<bool> connected_{false};
  TComm* comm_ = nullptr;
  std::function<void()> routine_;
  SendThreadSlot thread_slot_;
  ConnectHandler connect_handler_;
  FindingResolver finding_resolver_;
  mutable std::mutex refusal_mutex_;
  std::optional<OperationFinding> last_refusal_;
  std::atomic<OperationObserver*> observer_{nullptr};
  std::atomic<int> percent_{0};
  // The last transport thread, held so that WaitThreadFinished always meets its end through the thread's own
  // lock: a thread that has released itself could otherwise not be told from one still reporting.
  std::shared_ptr<TSendThread> last_thread_;
};

}  // namespace zembrix
