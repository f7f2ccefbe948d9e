// The state document shared by the primary and the fallback instance.

#include "state_store.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace vantrel::devstack;

namespace {

// Each test gets a directory named by the process id, removed afterwards so it starts without a
// state file.
class StateStoreTest : public ::testing::Test {
protected:
    StateStoreTest() : directory(std::filesystem::temp_directory_path() / ("state-store-" + std::to_string(::getpid()))) {}
    ~StateStoreTest() override { std::filesystem::remove_all(directory); }
    std::filesystem::path directory;
};

// Each increment is its own read-modify-write transaction; a missing counter reads as 0.
void increment(StateStore &store, int times) {
    for (int i = 0; i < times; ++i) store.transact([](Json &state) { state["counter"] = state.value("counter", 0) + 1; });
}

// Parent and forked child each run 200 increments through separate StateStore objects on one
// directory; a final 400 shows no transaction read a value that another then overwrote.
TEST_F(StateStoreTest, TwoProcessesNeverLoseAnUpdate) {
    StateStore store(directory.string());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StateStore own(directory.string());  // as the other instance would
        increment(own, 200);
        ::_exit(0);
    }
    increment(store, 200);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checking the child's exit status makes a crash in the child fail the test instead of only
    // showing up as a lower count.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Json state;
    store.transact([&](Json &s) { state = s; });
    EXPECT_EQ(state["counter"], 400);
}

// A handler that throws after changing the document leaves the saved document as it was.
TEST_F(StateStoreTest, FailedChangeIsNotSaved) {
    StateStore store(directory.string());
    store.transact([](Json &state) { state["kept"] = true; });
    EXPECT_THROW(store.transact([](Json &state) {
        state["kept"] = false;
        throw std::runtime_error("handler failed");
    }),
                 std::runtime_error);
    store.transact([](Json &state) { EXPECT_EQ(state["kept"], true); });
}

TEST_F(StateStoreTest, DamagedDocumentIsNotReplaced) {
    StateStore store(directory.string());
    // Writes a truncated document directly to the file, bypassing the store.
    std::ofstream(directory / "state.json") << "{\"users\": {";
    EXPECT_THROW(store.transact([](Json &state) { state["users"] = Json::object(); }), std::exception);
    std::ifstream in(directory / "state.json");
    // The file's bytes are still exactly the truncated text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"users\": {");
}

}  // namespace
