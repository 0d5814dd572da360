// The five family frames. Each is a device frame with its family's face; the family core behind it (made
// by the registry) does the work. The in-circuit frames offer neither Blank check nor ReInit.
#pragma once

#include <memory>
#include <string>

#include "ui/devices/device_frame.h"

namespace zembrix {

class TfrmATMEL_AVR : public TfrmDevice {
  Q_OBJECT
 public:
  explicit TfrmATMEL_AVR(TfrmMain& main) : TfrmDevice(main, false) {}
};

class TfrmMICROCHIP_PIC : public TfrmDevice {
  Q_OBJECT
 public:
  explicit TfrmMICROCHIP_PIC(TfrmMain& main) : TfrmDevice(main, false) {}
};

class TfrmEproms : public TfrmDevice {
  Q_OBJECT
 public:
  explicit TfrmEproms(TfrmMain& main) : TfrmDevice(main, false) {}
};

class TfrmMICROCHIP_PIC_ICP : public TfrmDevice {
  Q_OBJECT
 public:
  explicit TfrmMICROCHIP_PIC_ICP(TfrmMain& main) : TfrmDevice(main, true) {}
};

class TfrmAtmel_AVR_ICP : public TfrmDevice {
  Q_OBJECT
 public:
  explicit TfrmAtmel_AVR_ICP(TfrmMain& main) : TfrmDevice(main, true) {}
};

// The frame for a registry name ("InitClass"); a plain device frame for a family without a frame of its
// own.
std::unique_ptr<TfrmDevice> CreateFamilyFrame(const std::string& init_class, TfrmMain& main);

}  // namespace zembrix
