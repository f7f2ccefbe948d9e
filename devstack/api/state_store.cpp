/*
 * Keeps the state document as state.json in the data directory. Every change runs as load, change,
 * save under two locks: a mutex for threads of this process and an exclusive flock on state.lock
 * for other processes. Each save writes a temporary file and renames it over the document, so a
 * reader sees either the old or the new whole text.
 */
#include "state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::devstack {
namespace {

// Holds an exclusive flock on a file for its lifetime.
class FileLock {
public:
    explicit FileLock(const std::string &path) {
        _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_fd < 0) throw std::runtime_error("cannot open lock " + path + ": " + std::strerror(errno));
        // Blocks until the lock is free; a signal that interrupts the wait causes a retry instead
        // of a failure.
        while (::flock(_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(_fd);
                throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
            }
        }
    }
    // Closing the descriptor releases the flock.
    ~FileLock() { ::close(_fd); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int _fd = -1;
};

}  // namespace

void makeDirectories(const std::string &path) {
    std::error_code error;
    // An existing directory is not an error.
    std::filesystem::create_directories(path, error);
    if (error) throw std::runtime_error("cannot create " + path + ": " + error.message());
}

StateStore::StateStore(std::string dataDirectory) : _dataDirectory(std::move(dataDirectory)) {
    makeDirectories(_dataDirectory);
    ::chmod(_dataDirectory.c_str(), 0700);
}

std::string StateStore::statePath() const {
    return _dataDirectory + "/state.json";
}

void StateStore::transact(const std::function<void(Json &state)> &change) {
    // The mutex is taken before the file lock, so at most one thread of this store waits on or
    // holds the file lock.
    std::lock_guard guard(_mutex);
    FileLock lock(_dataDirectory + "/state.lock");
    Json state = load();
    const std::string before = state.dump();
    change(state);
    // An unchanged document is not rewritten; if change throws, nothing is saved and both locks
    // are released.
    if (state.dump() != before) save(state);
}

Json StateStore::load() const {
    std::ifstream in(statePath(), std::ios::binary);
    // A missing file starts an empty document.
    if (!in) return Json::object();
    std::stringstream text;
    text << in.rdbuf();
    // A damaged document would lose every account if silently replaced: refuse instead.
    Json state = Json::parse(text.str());
    if (!state.is_object()) throw std::runtime_error("state document is not an object: " + statePath());
    return state;
}

void StateStore::save(const Json &state) const {
    const std::string temporary = statePath() + ".tmp";
    {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
        const std::string text = state.dump(2) + "\n";
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            // Short writes continue from where they stopped, and an interrupted write is retried.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
            }
            written += static_cast<size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    // rename replaces the document in one step after the data was synced, so readers never see a
    // half-written document.
    if (::rename(temporary.c_str(), statePath().c_str()) != 0)
        throw std::runtime_error("cannot replace " + statePath() + ": " + std::strerror(errno));
}

}  // namespace vantrel::devstack
