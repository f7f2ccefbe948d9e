#pragma once
// The service's state: one JSON document in the data directory. The primary and the
// fallback instance share it, so every request runs as a transaction under an exclusive
// file lock: read the document, let the handler change it, write it back (temporary file,
// then rename) when it changed.

#include "reply.h"

#include <functional>
#include <mutex>
#include <string>

namespace vantrel::devstack {

class StateStore {
public:
    explicit StateStore(std::string dataDirectory);

    const std::string &dataDirectory() const { return _dataDirectory; }
    std::string statePath() const;

    // Runs change on the current document under the lock; persists it when it changed.
    void transact(const std::function<void(Json &state)> &change);

    template <typename Result>
    Result transactFor(const std::function<Result(Json &state)> &change) {
        Result result{};
        transact([&](Json &state) { result = change(state); });
        return result;
    }

private:
    Json load() const;
    void save(const Json &state) const;

    std::string _dataDirectory;
    std::mutex _mutex;  // threads of one instance; the file lock orders the instances
};

// Ensures the directory exists (with parents); throws on failure.
void makeDirectories(const std::string &path);

}  // namespace vantrel::devstack
