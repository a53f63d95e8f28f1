#include "support/Secret.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace klv {
namespace {

TEST(Secret, KeepsItsTextUntilCleared) {
    TSecret secret(std::string("hunter2"));
    EXPECT_EQ(secret.View(), "hunter2");
    secret.Clear();
    EXPECT_TRUE(secret.Empty());
}

TEST(Secret, AMoveLeavesTheSourceEmpty) {
    TSecret first(std::string("token-1"));
    TSecret second(std::move(first));
    EXPECT_TRUE(first.Empty());  // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_EQ(second.View(), "token-1");
    TSecret third;
    third = std::move(second);
    EXPECT_TRUE(second.Empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(third.View(), "token-1");
}

TEST(Secret, WipeOverwritesTheWholeBuffer) {
    std::string text(64, 'p');
    text.resize(8);  // the rest of the capacity still holds 'p' bytes
    const char* data = text.data();
    const std::size_t capacity = text.capacity();
    WipeString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.data(), data);  // clear() keeps the buffer, so it can be looked at
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(data[i], '\0') << "byte " << i;
}

}  // namespace
}  // namespace klv
