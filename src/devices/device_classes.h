// The device families, as one table: the name a catalogue entry's "InitClass" gives, the factory of the
// family's core, the shape of the window frame that shows it and the simulated far end that answers on
// the port "sim". The core opens devices through it, the window builds its frame from it and the simulator
// chooses its model from it; a new family is one row here.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_core.h"

namespace zembrix {

// What a family's window frame looks like: the in-circuit frames offer neither Blank check nor ReInit.
enum class FrameShape { fsSocket, fsInCircuit };

// What answers on the port "sim": the programmer board switched to one of its socket families, or a chip
// on the in-circuit adapter.
enum class SimulatedTarget {
  stPicBoard,
  stAvrBoard,
  stEpromBoard,
  stPic16IcspChip,    // PIC16 ICSP
  stPicEnhancedChip,  // enhanced mid-range PIC12F1xxx/PIC16F1xxx, low-voltage key entry
  stPic18IcspChip,    // PIC18F K-series ICSP
  stAvrSerialChip,    // AT90S serial programming, byte by byte
  stAvrPageChip,      // page-mode AVR serial programming
  stNone,             // nothing simulated (families of tests)
};

using CoreFactory = std::unique_ptr<DeviceCore> (*)(DeviceHost&);

// A number a family reads from its devices' sections beyond the description every family shares, with
// the values it takes.
struct FamilyKey {
  std::string_view name;
  std::int64_t min;
  std::int64_t max;
};

struct TConstructorType {
  std::string_view Name;  // the registry name, compared exactly
  CoreFactory MakeCore;   // makes the family's core, which LoadFromCatalogue then fills
  FrameShape Shape;
  SimulatedTarget Simulator;
  std::span<const FamilyKey> Keys;
};

// The shipped families, in menu-independent table order.
std::span<const TConstructorType> DeviceClasses();

// The entry of that exact name in families; nullptr when there is none.
const TConstructorType* FindDeviceClass(std::string_view name,
                                        std::span<const TConstructorType> families = DeviceClasses());

// The registry names of the shipped families.
inline constexpr const char* kAvrSocketClass = "TfrmATMEL_AVR";
inline constexpr const char* kPicSocketClass = "TfrmMICROCHIP_PIC";
inline constexpr const char* kEpromClass = "TfrmEproms";
inline constexpr const char* kPicIcpClass = "TfrmMICROCHIP_PIC_ICP";
inline constexpr const char* kPic18IcpClass = "TfrmMICROCHIP_PIC18_ICP";
inline constexpr const char* kPicEnhancedIcpClass = "TfrmMICROCHIP_PIC16F1_ICP";
inline constexpr const char* kAvrIcpClass = "TfrmATMEL_AVR_ICP";
inline constexpr const char* kAvrPageIcpClass = "TfrmATMEL_AVR_PAGE_ICP";

// The problems of the keys of a device's section: a key that is neither one of the description every
// family shares (InitClass, ItemCaption, Signature, LevelN, Area_N_..., Param_N_...) nor one the family
// declares (a misspelt key, or one with a space before its "="), and a declared number that is no number
// or out of its range. BuildDeviceMenu reports them and leaves the device out, as for a bad area.
std::vector<CatalogueError> CheckFamilyKeys(const DeviceCatalogue::Section& section,
                                            const TConstructorType& family);

// The number of a declared key of the device's section, its `fallback` when the section has none (the
// catalogue's check has refused every other value before the device is opened).
std::int32_t FamilyNumber(const DeviceCatalogue& catalogue, const std::string& section, const FamilyKey& key,
                          std::int32_t fallback);

// Opens a device: reads InitClass of "Chip " + name, creates the core of that family and fills it with
// LoadFromCatalogue. None when no family has that name. Where reading the description stopped goes to *error.
std::unique_ptr<DeviceCore> OpenDevice(const DeviceCatalogue& catalogue, const std::string& name,
                                       DeviceHost& host, std::optional<DescriptionError>* error = nullptr,
                                       std::span<const TConstructorType> families = DeviceClasses());

}  // namespace zembrix
