#include "runner/win32/engine_library.h"

#include <string_view>

namespace vantrel::runner {
namespace {

// The engine's assets directory under data; the other two names are the engine's own.
constexpr char kAssetsPath[] = "data\\assets";
constexpr char kIcuDataPath[] = "data\\icudtl.dat";
constexpr char kAppLibraryPath[] = "data\\app.so";

// Full path of app.so beside this program, empty when the program's own path is unknown. A
// relative name would send LoadLibrary through the DLL search order, current directory
// included.
std::wstring appLibraryFullPath() {
    std::wstring program(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size()) return {};
    program.resize(length);
    const std::size_t separator = program.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return {};
    const std::string_view relative = kAppLibraryPath;  // ASCII
    return program.substr(0, separator + 1) + std::wstring(relative.begin(), relative.end());
}

}  // namespace

bool EngineLibrary::load() {
    if (_attempted) return _complete;
    _attempted = true;
    // Its own dependencies are searched beside it first. Never freed: the engine's code
    // runs until the process ends.
    const std::wstring path = appLibraryFullPath();
    const HMODULE library = path.empty() ? nullptr : LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return false;
    bool complete = true;
#define VANTREL_RESOLVE(ret, name, params)                                                                     \
    _api.name = reinterpret_cast<ret(*) params>(reinterpret_cast<void (*)()>(GetProcAddress(library, #name))); \
    complete = complete && _api.name != nullptr;
    VANTREL_ENGINE_FUNCTIONS(VANTREL_RESOLVE)
#undef VANTREL_RESOLVE
    _complete = complete;
    return _complete;
}

EngineProject EngineProject::fromDataDirectory(std::vector<std::string> entryArguments) {
    return EngineProject{kAssetsPath, kIcuDataPath, kAppLibraryPath, std::move(entryArguments)};
}

}  // namespace vantrel::runner
