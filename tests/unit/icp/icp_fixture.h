// A device of an in-circuit family opened on the simulated port, with a chip model on the adapter, and the
// means to run its routines as the progress window does and to record the lines the chip sees.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "devices/device_classes.h"
#include "devices/device_core.h"
#include "image/memory_image.h"
#include "link/serial_port.h"
#include "link/simulated_serial_device.h"
#include "sim/chips/in_circuit_factory.h"
#include "timing/loop_time.h"

namespace zembrix::icp_test {

// Passes every line change to the chip and keeps them as text: "R+" RTS on, "D-" DTR off, "B+" break on.
class RecordingPeer : public SimulatedPeer {
 public:
  explicit RecordingPeer(std::shared_ptr<SimulatedPeer> chip) : chip_(std::move(chip)) {}
  void OutputLinesChanged(const HostOutputLines& lines) override {
    {
      std::lock_guard lock(mutex_);
      if (recording_) {
        if (lines.dtr != last_.dtr) events_ += lines.dtr ? "D+ " : "D- ";
        if (lines.rts != last_.rts) events_ += lines.rts ? "R+ " : "R- ";
        if (lines.brk != last_.brk) events_ += lines.brk ? "B+ " : "B- ";
      }
      last_ = lines;
    }
    chip_->OutputLinesChanged(lines);
  }
  std::uint32_t ModemStatus() const override { return chip_->ModemStatus(); }

  void StartRecording() {
    std::lock_guard lock(mutex_);
    recording_ = true;
    events_.clear();
  }
  std::string Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::shared_ptr<SimulatedPeer> chip_;
  mutable std::mutex mutex_;
  HostOutputLines last_{true, true, false};  // the simulated port raises DTR and RTS when it opens
  bool recording_ = false;
  std::string events_;
};

// What the progress window sees of one run.
class RunObserver : public OperationObserver {
 public:
  void ResetProgress() override { Push(-1); }
  void ShowProgress(int percent) override {
    Push(percent);
    if (stop_at_ >= 0 && percent >= stop_at_ && device_ != nullptr) device_->RequestStop();
  }
  void OperationFinished() override {
    std::lock_guard lock(mutex_);
    ++finished_;
  }
  bool KeepsThreadExceptions() const override { return true; }
  void ThreadException(const std::string& text) override {
    std::lock_guard lock(mutex_);
    exception_ = text;
  }
  // Presses Abort once the progress reaches percent.
  void AbortAt(DeviceCore& device, int percent) {
    device_ = &device;
    stop_at_ = percent;
  }

  int Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  std::optional<std::string> Exception() const {
    std::lock_guard lock(mutex_);
    return exception_;
  }
  // -1 for each ResetProgress, then the percents shown.
  std::vector<int> Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  void Push(int value) {
    std::lock_guard lock(mutex_);
    progress_.push_back(value);
  }
  mutable std::mutex mutex_;
  int finished_ = 0;
  std::optional<std::string> exception_;
  std::vector<int> progress_;
  DeviceCore* device_ = nullptr;
  int stop_at_ = -1;
};

// The device `name` of `catalogue_text`, opened on "sim" with its chip model.
template <typename Core, typename Chip>
struct OpenedDevice {
  OpenedDevice(const std::string& catalogue_text, const std::string& name, double loop_time_us = 1000.0) {
    // A round time this long makes the clock-high wait 0 rounds: the model needs no real timing.
    SetLoopTimeUs(loop_time_us);
    catalogue.AddText(catalogue_text);
    DeviceDescription description;
    ReadDescription(catalogue, name, description);
    const std::string init_class = catalogue.ReadString("Chip " + name, "InitClass");
    chip = std::dynamic_pointer_cast<Chip>(MakeInCircuitChip(init_class, name, description.Areas));
    recorder = std::make_shared<RecordingPeer>(chip);
    comm.SetDeviceName("sim");
    comm.SetSimulatedPeer(recorder);
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    host.comm = &comm;
    std::optional<DescriptionError> error;
    owned = OpenDevice(catalogue, name, host, &error);
    EXPECT_FALSE(error) << error->key << ": " << error->message;
    device = dynamic_cast<Core*>(owned.get());
    EXPECT_NE(device, nullptr) << name;
  }

  // Ticks exactly the areas of these types.
  void Tick(std::initializer_list<const char*> types) {
    for (std::size_t i = 0; i < device->Areas().size(); ++i) {
      bool ticked = false;
      for (const char* type : types) ticked = ticked || device->Areas()[i].AreaType == type;
      device->State().SetAreaTicked(i, ticked);
    }
  }
  std::size_t AreaOf(const char* type) const {
    for (std::size_t i = 0; i < device->Areas().size(); ++i)
      if (device->Areas()[i].AreaType == type) return i;
    ADD_FAILURE() << "no area " << type;
    return 0;
  }

  // Presses the button and waits until the routine has ended, report included.
  void Run(DeviceOperation operation, RunObserver& observer) {
    device->SelectRoutine(operation);
    device->StartThread(observer);
    device->WaitThreadDone();
    device->WaitThreadFinished();
  }
  std::optional<std::string> Run(DeviceOperation operation) {
    RunObserver observer;
    Run(operation, observer);
    EXPECT_EQ(observer.Finished(), 1);
    return observer.Exception();
  }

  // The parameter's text as the tree shows it.
  std::string ParamText(const char* key) const {
    const auto param = device->State().FindParam(key);
    return param ? device->Nodes()[static_cast<std::size_t>(*param)].Text : "<no " + std::string(key) + ">";
  }
  void Select(const char* key, const char* choice) {
    ASSERT_TRUE(device->State().SetParamByChoiceText(key, choice));
  }

  DeviceCatalogue catalogue;
  Workspace images;
  MemoryImage& code = images.code.TransferImage();
  MemoryImage& eeprom = images.eeprom.TransferImage();
  TComm comm;
  DeviceHost host;
  std::shared_ptr<Chip> chip;
  std::shared_ptr<RecordingPeer> recorder;
  std::unique_ptr<DeviceCore> owned;
  Core* device = nullptr;
};

inline std::string ShippedCatalogue(const char* file) {
  std::ifstream in(std::string(ZEMBRIX_CATALOGUE_DIR) + "/" + file);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << file;
  return text.str();
}

}  // namespace zembrix::icp_test
