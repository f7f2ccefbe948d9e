#pragma once
// The platform's key-value store of a test binary in a throwaway directory. Its location is
// fixed at the store's first use in the process, so the binary registers this once as a
// global environment, which runs before every test:
//
//     const auto *const kPrivateStore = ::testing::AddGlobalTestEnvironment(new PrivateKeyValueStore);

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::test {

class PrivateKeyValueStore : public ::testing::Environment {
public:
    void SetUp() override { qputenv("XDG_CONFIG_HOME", _directory.path().toUtf8()); }

private:
    QTemporaryDir _directory;
};

}  // namespace vantrel::test
