/*
 * Finds the tunnel's WireGuardNT adapter and reads its configuration in three steps.
 * adapterInstance walks the present network-class devices of the SWD\WireGuard enumerator for the
 * one whose driver-set name property equals the tunnel name. interfacePath turns that device
 * instance into the path of its network device interface, and readWireGuardNtAdapter opens that
 * path and sends the driver's get request. Each step yields none on failure, and a none from
 * either lookup ends the read before any device is opened.
 */
#include "service/win32/win32_wireguard_nt.h"

#include "platform/host/win32_text.h"

// windows.h first: the device headers use its types.
#include <windows.h>

#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>
#include <winioctl.h>

#include <vector>

namespace vantrel::service {
namespace {

// The network device class, the network device interface and the driver's name property.
constexpr GUID kNetworkClass{0x4d36e972, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kNetworkInterface{0xcac88484, 0x7515, 0x4c03, {0x82, 0xe6, 0x71, 0xa8, 0x7a, 0xba, 0xc3, 0x61}};
constexpr DEVPROPKEY kAdapterName{{0x65726957, 0x7547, 0x7261, {0x64, 0x4e, 0x61, 0x6d, 0x65, 0x4b, 0x65, 0x79}},
                                  DEVPROPID_FIRST_USABLE + 1};
// The driver's "get" request: device type 45208, function 321, out-direct, read and write access.
constexpr DWORD kGetRequest = CTL_CODE(45208U, 321, METHOD_OUT_DIRECT, FILE_READ_DATA | FILE_WRITE_DATA);
// Upper bound on an answer size the driver asks for: 1 << 20 bytes, that is 1 MiB.
constexpr DWORD kMaxAnswerBytes = 1 << 20;

// The device instance of the adapter that the driver named `name`.
std::optional<std::wstring> adapterInstance(const std::wstring &name) {
    const HDEVINFO devices = SetupDiGetClassDevsExW(&kNetworkClass, L"SWD\\WireGuard", nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
    if (devices == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::wstring> found;
    // Runs until a match is found or SetupDiEnumDeviceInfo has no device at that index.
    for (DWORD index = 0; !found; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(devices, index, &device)) break;
        wchar_t adapter[256] = {};
        DEVPROPTYPE type = 0;
        // One wchar_t less than the buffer is offered, so the zeroed last element stays a
        // terminator even when the name fills the rest. A device without the property, with a
        // non-string type or with another name is skipped; the comparison is exact.
        if (!SetupDiGetDevicePropertyW(devices, &device, &kAdapterName, &type, reinterpret_cast<PBYTE>(adapter),
                                       sizeof adapter - sizeof(wchar_t), nullptr, 0) ||
            type != DEVPROP_TYPE_STRING || name != adapter)
            continue;
        wchar_t instance[MAX_DEVICE_ID_LEN] = {};
        if (SetupDiGetDeviceInstanceIdW(devices, &device, instance, MAX_DEVICE_ID_LEN, nullptr)) found = instance;
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

// The path of the instance's network device interface.
std::optional<std::wstring> interfacePath(std::wstring instance) {
    ULONG length = 0;
    GUID interfaceClass = kNetworkInterface;
    // length counts wchar_t of a list of null-terminated paths closed by one more null, so a
    // length below 2 means the list holds no path.
    if (CM_Get_Device_Interface_List_SizeW(&length, &interfaceClass, instance.data(), CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS ||
        length < 2)
        return std::nullopt;
    std::vector<wchar_t> paths(length);
    if (CM_Get_Device_Interface_ListW(&interfaceClass, instance.data(), paths.data(), length, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
            CR_SUCCESS ||
        !paths[0])
        return std::nullopt;
    // Only the first interface path of the list is used.
    return std::wstring(paths.data());
}

}  // namespace

std::optional<std::string> readWireGuardNtAdapter(const std::string &tunnelName) {
    const auto instance = adapterInstance(host::wideFromUtf8(tunnelName));
    const auto path = instance ? interfacePath(*instance) : std::nullopt;
    if (!path) return std::nullopt;
    const HANDLE adapter = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (adapter == INVALID_HANDLE_VALUE) return std::nullopt;
    // The driver says how much room its answer needs when the buffer is too small.
    std::string answer(4096, '\0');
    std::optional<std::string> result;
    for (int attempt = 0; attempt < 4 && !result; ++attempt) {
        DWORD size = static_cast<DWORD>(answer.size());
        if (DeviceIoControl(adapter, kGetRequest, nullptr, 0, answer.data(), size, &size, nullptr)) {
            // On success size holds the bytes the driver wrote, so the answer is cut to them.
            answer.resize(size);
            result = answer;
        } else if (GetLastError() != ERROR_MORE_DATA || size <= answer.size() || size > kMaxAnswerBytes) {
            // Any other error, a needed size that would not grow the buffer, or one above
            // kMaxAnswerBytes ends the attempts with none.
            break;
        } else {
            // On ERROR_MORE_DATA size holds the bytes needed; for example, 4096 offered and 9000
            // needed resizes to 9000 for the next of at most four attempts.
            answer.resize(size);
        }
    }
    CloseHandle(adapter);
    return result;
}

}  // namespace vantrel::service
