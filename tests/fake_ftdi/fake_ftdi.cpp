// The fake libftdi1: the functions the FTDI adapter and the device list call.
#include "fake_ftdi.h"

#include <ftdi.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace zembrix::fake_ftdi {

namespace {

struct Plugged {
  Device device;
  Log log;
  bool open = false;
  std::uint8_t mode = BITMODE_RESET;
  std::deque<std::uint8_t> samples;  // returned pins waiting to be read
  int pending_short_read = -1;       // samples the next submitted read may bring (-1: all)
};

std::mutex mutex;
std::vector<Plugged> devices;
std::map<ftdi_context*, std::size_t> opened;  // context -> device

int Error(ftdi_context* ftdi, int code, const char* text) {
  if (ftdi != nullptr) ftdi->error_str = text;
  return code;
}

Plugged* DeviceOf(ftdi_context* ftdi) {
  const auto it = opened.find(ftdi);
  if (it == opened.end()) return nullptr;
  Plugged& d = devices[it->second];
  return d.log.plugged ? &d : nullptr;
}

// In synchronous bit-bang mode: answer with the pins as they are, then drive the new byte.
void Clock(Plugged& d, std::uint8_t byte) {
  const std::uint8_t inputs = d.device.target ? d.device.target->Levels() : 0xFF;
  d.samples.push_back(
      static_cast<std::uint8_t>((d.log.pins & d.log.direction) | (inputs & ~d.log.direction)));
  d.log.pins = byte;
  if (d.device.target) d.device.target->Drive(byte, d.log.direction);
}

// One write: returns the bytes taken or a negative code.
int Write(ftdi_context* ftdi, const unsigned char* buf, int size) {
  Plugged* d = DeviceOf(ftdi);
  if (d == nullptr) return Error(ftdi, -666, "USB device unavailable");
  const auto transfer = static_cast<int>(d->log.write_transfers++);
  const Faults& f = d->device.faults;
  if (transfer == f.error_at) return Error(ftdi, -1, "usb bulk write failed");
  int take = size;
  if (transfer == f.short_write_at || transfer == f.unplug_at) take = size / 2;
  if (transfer == f.short_read_at) d->pending_short_read = static_cast<int>(d->samples.size()) + size / 2;
  if (d->mode == BITMODE_SYNCBB) {
    for (int i = 0; i < take; ++i) Clock(*d, buf[i]);
  }
  d->log.bytes_written += static_cast<std::uint64_t>(take);
  if (transfer == f.unplug_at) {
    d->log.plugged = false;
    return Error(ftdi, -4, "usb bulk write failed: no device");
  }
  return take;
}

int Read(ftdi_context* ftdi, unsigned char* buf, int size, bool submitted) {
  Plugged* d = DeviceOf(ftdi);
  if (d == nullptr) return Error(ftdi, -666, "USB device unavailable");
  int available = static_cast<int>(d->samples.size());
  if (submitted && d->pending_short_read >= 0) {
    available = std::min(available, d->pending_short_read);
    d->pending_short_read = -1;
  }
  const int n = std::min(size, available);
  for (int i = 0; i < n; ++i) {
    buf[i] = d->samples.front();
    d->samples.pop_front();
  }
  return n;
}

}  // namespace

void Reset() {
  std::lock_guard lock(mutex);
  devices.clear();
  opened.clear();
}

std::size_t Plug(Device device) {
  std::lock_guard lock(mutex);
  devices.push_back({std::move(device), {}, false, BITMODE_RESET, {}, -1});
  return devices.size() - 1;
}

void Unplug(std::size_t device) {
  std::lock_guard lock(mutex);
  devices.at(device).log.plugged = false;
}

Log LogOf(std::size_t device) {
  std::lock_guard lock(mutex);
  return devices.at(device).log;
}

void SetFaults(std::size_t device, const Faults& faults) {
  std::lock_guard lock(mutex);
  devices.at(device).device.faults = faults;
}

}  // namespace zembrix::fake_ftdi

using namespace zembrix::fake_ftdi;

extern "C" {

struct ftdi_context* ftdi_new(void) {
  auto* ftdi = new ftdi_context();
  std::memset(ftdi, 0, sizeof *ftdi);
  ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
  return ftdi;
}

void ftdi_free(struct ftdi_context* ftdi) {
  std::lock_guard lock(mutex);
  opened.erase(ftdi);
  delete ftdi;
}

const char* ftdi_get_error_string(struct ftdi_context* ftdi) {
  return ftdi != nullptr && ftdi->error_str != nullptr ? ftdi->error_str : "";
}

int ftdi_usb_open_desc_index(struct ftdi_context* ftdi, int vendor, int product, const char* description,
                             const char* serial, unsigned int index) {
  std::lock_guard lock(mutex);
  unsigned int seen = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    Plugged& d = devices[i];
    if (!d.log.plugged || d.device.vid != vendor || d.device.pid != product) continue;
    if (description != nullptr && d.device.description != description) continue;
    if (serial != nullptr && d.device.serial != serial) continue;
    if (seen++ != index) continue;
    if (d.device.faults.no_access) return Error(ftdi, -8, "inappropriate permissions on device!");
    if (d.device.faults.in_use || d.open) return Error(ftdi, -5, "unable to claim usb device");
    if (d.log.kernel_driver) {
      if (ftdi->module_detach_mode == DONT_DETACH_SIO_MODULE)
        return Error(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
      d.log.kernel_driver = false;
    }
    d.open = true;
    ++d.log.opens;
    d.samples.clear();
    d.mode = BITMODE_RESET;
    d.log.direction = 0;
    opened[ftdi] = i;
    return 0;
  }
  return Error(ftdi, -3, "usb device not found");
}

int ftdi_usb_close(struct ftdi_context* ftdi) {
  std::lock_guard lock(mutex);
  const auto it = opened.find(ftdi);
  if (it == opened.end()) return 0;
  Plugged& d = devices[it->second];
  d.open = false;
  ++d.log.closes;
  if (ftdi->module_detach_mode == AUTO_DETACH_REATACH_SIO_MODULE) d.log.kernel_driver = true;
  opened.erase(it);
  return 0;
}

int ftdi_set_latency_timer(struct ftdi_context* ftdi, unsigned char) {
  std::lock_guard lock(mutex);
  return DeviceOf(ftdi) != nullptr ? 0 : Error(ftdi, -3, "USB device unavailable");
}

int ftdi_set_baudrate(struct ftdi_context* ftdi, int baudrate) {
  std::lock_guard lock(mutex);
  Plugged* d = DeviceOf(ftdi);
  if (d == nullptr) return Error(ftdi, -3, "USB device unavailable");
  d->log.baud = baudrate;
  return 0;
}

int ftdi_set_bitmode(struct ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
  std::lock_guard lock(mutex);
  Plugged* d = DeviceOf(ftdi);
  if (d == nullptr) return Error(ftdi, -2, "USB device unavailable");
  d->mode = mode;
  d->log.direction = mode == BITMODE_RESET ? 0 : bitmask;
  d->log.bitmodes.emplace_back(bitmask, mode);
  if (d->device.target) d->device.target->Drive(d->log.pins, d->log.direction);
  return 0;
}

int ftdi_tcioflush(struct ftdi_context* ftdi) {
  std::lock_guard lock(mutex);
  Plugged* d = DeviceOf(ftdi);
  if (d == nullptr) return Error(ftdi, -3, "USB device unavailable");
  d->samples.clear();
  return 0;
}

int ftdi_write_data(struct ftdi_context* ftdi, const unsigned char* buf, int size) {
  std::lock_guard lock(mutex);
  return Write(ftdi, buf, size);
}

int ftdi_read_data(struct ftdi_context* ftdi, unsigned char* buf, int size) {
  std::lock_guard lock(mutex);
  return Read(ftdi, buf, size, false);
}

// A submitted transfer is carried out when it is waited for: `offset` tells a read (0) from a write (1),
// and a write keeps its result in `completed` until then.
struct ftdi_transfer_control* ftdi_write_data_submit(struct ftdi_context* ftdi, unsigned char* buf,
                                                     int size) {
  std::lock_guard lock(mutex);
  auto* tc = new ftdi_transfer_control();
  tc->ftdi = ftdi;
  tc->buf = buf;
  tc->size = size;
  tc->offset = 1;
  tc->completed = Write(ftdi, buf, size);
  return tc;
}

struct ftdi_transfer_control* ftdi_read_data_submit(struct ftdi_context* ftdi, unsigned char* buf, int size) {
  auto* tc = new ftdi_transfer_control();
  tc->ftdi = ftdi;
  tc->buf = buf;
  tc->size = size;
  tc->offset = 0;
  return tc;
}

int ftdi_transfer_data_done(struct ftdi_transfer_control* tc) {
  int result = 0;
  {
    std::lock_guard lock(mutex);
    result = tc->offset == 1 ? tc->completed : Read(tc->ftdi, tc->buf, tc->size, true);
  }
  delete tc;
  return result;
}

int ftdi_usb_find_all(struct ftdi_context* ftdi, struct ftdi_device_list** devlist, int vendor, int product) {
  std::lock_guard lock(mutex);
  (void)ftdi;
  *devlist = nullptr;
  ftdi_device_list** tail = devlist;
  int count = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const Plugged& d = devices[i];
    if (!d.log.plugged || d.device.vid != vendor || d.device.pid != product) continue;
    auto* entry = new ftdi_device_list();
    entry->next = nullptr;
    entry->dev = reinterpret_cast<libusb_device*>(i + 1);
    *tail = entry;
    tail = &entry->next;
    ++count;
  }
  return count;
}

void ftdi_list_free(struct ftdi_device_list** devlist) {
  for (ftdi_device_list* entry = *devlist; entry != nullptr;) {
    ftdi_device_list* next = entry->next;
    delete entry;
    entry = next;
  }
  *devlist = nullptr;
}

int ftdi_usb_get_strings(struct ftdi_context* ftdi, struct libusb_device* dev, char* manufacturer,
                         int mnf_len, char* description, int desc_len, char* serial, int serial_len) {
  std::lock_guard lock(mutex);
  const auto i = reinterpret_cast<std::size_t>(dev) - 1;
  if (i >= devices.size()) return Error(ftdi, -4, "libusb_open() failed");
  const Device& d = devices[i].device;
  if (devices[i].device.faults.no_access) return Error(ftdi, -4, "libusb_open() failed");
  auto copy = [](char* to, int size, const std::string& text) {
    if (to != nullptr && size > 0) {
      std::strncpy(to, text.c_str(), static_cast<std::size_t>(size - 1));
      to[size - 1] = '\0';
    }
  };
  copy(manufacturer, mnf_len, d.manufacturer);
  copy(description, desc_len, d.description);
  copy(serial, serial_len, d.serial);
  return 0;
}

}  // extern "C"
