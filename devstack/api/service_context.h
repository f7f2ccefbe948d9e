#pragma once
// What the handlers of the development API share besides the state document.

#include "code_mailbox.h"
#include "dev_log.h"
#include "edge_control.h"
#include "stack_layout.h"
#include "time_text.h"

#include <chrono>
#include <string>

namespace vantrel::devstack {

struct ServiceContext {
    Clock now = systemClock();
    CodeSink *codes = nullptr;
    EdgeControl *edge = nullptr;
    const StackLayout *layout = nullptr;
    DevLog *log = nullptr;      // may be absent in tests
    std::string dataDirectory;  // installers, route events, support reports
    std::string publicBaseUrl;  // this instance's own base, for download links
    std::string instance = "primary";
    std::chrono::seconds codeLifetime{600};

    void note(const std::string &text) const {
        if (log) log->line(text);
    }
};

// Settings the operator can change at run time, kept in the state document.
inline std::string stateSetting(const Json &state, const char *key, const std::string &fallback) {
    if (!state.contains("settings")) return fallback;
    const std::string value = textOf(state["settings"], key);
    return value.empty() ? fallback : value;
}

}  // namespace vantrel::devstack
