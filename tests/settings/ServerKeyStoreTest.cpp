#include "settings/ServerKeyStore.h"

#include <gtest/gtest.h>

using namespace vesmar;

TEST(MemoryKeyStore, KeepsOneKeyPerAccount)
{
    MemoryKeyStore store({{"s1", "sk-1"}});
    EXPECT_EQ(store.key("s1").value(), std::optional<QString>("sk-1"));
    EXPECT_EQ(store.key("s2").value(), std::nullopt);
    ASSERT_TRUE(store.setKey("", "s2"));
    EXPECT_EQ(store.key("s2").value(), std::optional<QString>(""));
    ASSERT_TRUE(store.removeKey("s1"));
    ASSERT_TRUE(store.removeKey("s1"));
    EXPECT_EQ(store.key("s1").value(), std::nullopt);
}

TEST(KeychainError, LogsItsStatusAndNoText)
{
    EXPECT_EQ(errorLogText(KeychainError{KeychainError::noBackendAvailable}),
              "KeychainError VesmarCore.KeychainError 5");
    EXPECT_EQ(describe(KeychainError{KeychainError::noBackendAvailable}), "no Secret Service is available");
}
