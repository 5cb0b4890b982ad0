// What to tell the user about a device that cannot be opened: see line_advice.h.
#include "serial/line_advice.h"

#include <cerrno>
#include <cstring>

#include "console/printable_text.h"
#include "serial/default_device.h"
#include "serial/device_access.h"
#include "serial/device_holders.h"
#include "serial/serial_inventory.h"

namespace {

constexpr size_t kNamesShown = 3;  // adapters named in a line; more would not fit one

std::string Missing(const std::string& path) {
    std::string s = "cannot open: no such device - plug the adapter in and check UEGO_COM1";
    std::string names;
    size_t shown = 0;
    // The adapters the default device is chosen among, so that the two never disagree.
    for (const std::string& link : SerialAdapterLinks(kSerialByIdDir)) {
        if (shown++ == kNamesShown) {
            names += ", ...";
            break;
        }
        names += (names.empty() ? "" : ", ") + PrintableText(link);
    }
    s += names.empty() ? "; no adapter is listed under /dev/serial/by-id/" : "; adapters present: " + names;
    if (LooksLikeUsbSerial(path) && BrailleService("").installed)
        s += "; brltty is installed and may take USB-serial adapters: sudo apt-get remove brltty, then replug";
    return s;
}

std::string Refused(int error) { return std::string("cannot open: ") + std::strerror(error); }

std::string NoAccess(const std::string& path, int error) {
    const std::string s = Refused(error);
    const DeviceAccess a = CheckDeviceAccess(path);
    if (!a.exists) return s;
    if (a.in_group_later)
        return s + " - you are in group " + a.group_name + ", but this login started before: log out and in again";
    if (a.group_may_open && !a.in_group_now && a.group != 0)
        return s + " - the device belongs to group " + a.group_name + ": sudo usermod -aG " + a.group_name +
               " $USER, then log in again";
    return s + " - the device (owner " + a.owner_name + ", group " + a.group_name + ", " + ModeText(a.mode) +
           ") is not open to this user";
}

std::string InUse(const std::string& path) {
    DeviceHolders h = FindLockHolders(path);
    if (h.found.empty()) h = FindDeviceHolders(path);
    if (h.found.empty()) return "in use by another program - end it, or choose another device";
    return "in use by " + HoldersText(h) + " - end it, or choose another device";
}

std::string NotSerial(const std::string& path) {
    const DeviceAccess a = CheckDeviceAccess(path);
    return "not a serial device (" + KindText(a) + ") - UEGO_COM1 must name one, such as /dev/ttyUSB0";
}

}  // namespace

std::string LineOpenProblem(const std::string& path, const SerialOpenResult& r) {
    switch (r.failed) {
        case SerialStep::kNone: return "";
        case SerialStep::kOpen:
            if (r.error == ENOENT) return Missing(path);
            if (r.error == EACCES || r.error == EPERM) return NoAccess(path, r.error);
            if (r.error == EBUSY) return InUse(path);
            if (r.error == EISDIR) return NotSerial(path);
            if (r.error == ENXIO || r.error == ENODEV)
                return Refused(r.error) +
                       " - no hardware answers at this port; plug the adapter in and check UEGO_COM1";
            return Refused(r.error);
        case SerialStep::kNotTerminal: return NotSerial(path);
        case SerialStep::kLock:
        case SerialStep::kExclusive: return InUse(path);
        case SerialStep::kSettings:
        case SerialStep::kReadBack:
        case SerialStep::kModemLines:
            return std::string("cannot be set to 9600 8N1: ") + std::strerror(r.error) +
                   " - not a serial port, or its driver refuses these settings";
    }
    return Refused(r.error);
}

bool SameLineProblem(const SerialOpenResult& a, const SerialOpenResult& b) {
    // Taken by another program is one state, whether its lock or its exclusive mark said so.
    const auto busy = [](const SerialOpenResult& r) {
        return r.failed == SerialStep::kLock || r.failed == SerialStep::kExclusive ||
               (r.failed == SerialStep::kOpen && r.error == EBUSY);
    };
    if (busy(a) || busy(b)) return busy(a) && busy(b);
    // "Not a serial device (a regular file)" goes stale when the path becomes a pipe.
    return a.failed == b.failed && a.error == b.error && a.kind == b.kind;
}
