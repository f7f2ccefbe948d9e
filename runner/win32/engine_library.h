#pragma once
// The UI engine as corlix reaches it: app.so, loaded at run time from the data directory
// beside corlix.exe (never linked), with every function of the engine interface resolved
// by name; and the project the engine is created from.

#include "app/engine/vantrel_engine.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vantrel::runner {

class EngineLibrary {
public:
    // Loads the library once and resolves every function of the interface; false when the
    // library or any of its functions is missing. Later calls report the first outcome.
    bool load();
    const VantrelEngineApi &api() const { return _api; }

private:
    bool _attempted = false;
    bool _complete = false;
    VantrelEngineApi _api{};
};

// The engine project: paths relative to corlix.exe's directory and the entry arguments in
// UTF-8. VantrelEngineProject points into it, so it must outlive the engine built from it.
struct EngineProject {
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> entryArguments;

    // The project of the data directory with the given entry arguments.
    static EngineProject fromDataDirectory(std::vector<std::string> entryArguments);
};

}  // namespace vantrel::runner
