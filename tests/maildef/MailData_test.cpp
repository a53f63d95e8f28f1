/*
 * Checks how TMailData stores To and Cc entries and in what order it reports attachment paths,
 * using its public adders, accessors, clear calls and two list fields.
 */
#include "maildef/MailData.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchDir.h"

namespace {

TEST(MailDataEntries, SplitAtFirstEquals) {
    tvl::TMailData data;
    data.AddTo("Taro", "a@example.jp");
    data.AddTo("a=b", "x@example.jp");
    data.AddTo("", "c@example.jp");
    // Blanks around both parts survive, so no trimming takes place.
    data.AddCc(" spaced ", " kept ");
    ASSERT_EQ(data.ToCount(), 3u);
    EXPECT_EQ(data.ToName(0), "Taro");
    EXPECT_EQ(data.ToAddress(0), "a@example.jp");
    // A name holding "=" loses its tail to the address.
    EXPECT_EQ(data.ToName(1), "a");
    EXPECT_EQ(data.ToAddress(1), "b=x@example.jp");
    EXPECT_EQ(data.ToName(2), "");
    EXPECT_EQ(data.ToAddress(2), "c@example.jp");
    ASSERT_EQ(data.CcCount(), 1u);
    EXPECT_EQ(data.CcName(0), " spaced ");
    EXPECT_EQ(data.CcAddress(0), " kept ");

    // Clearing the To list leaves the Cc entries untouched.
    data.ClearTo();
    EXPECT_EQ(data.ToCount(), 0u);
    EXPECT_EQ(data.CcCount(), 1u);
    data.ClearCc();
    EXPECT_EQ(data.CcCount(), 0u);
}

// The ATTACH= files come first, in their order, then the caller's files.
TEST(MailDataAttachment, PathsAreAttachLinesThenAddedFiles) {
    tvl::TMailData data;
    EXPECT_TRUE(data.AttachmentPaths().empty());
    data.FAttachFiles = {"/tmp/c", "d"};
    // Only the second field of each attach line is reported, so "b" appears as "/defs/b".
    data.FAttachLines = {{"b", "/defs/b", 3}, {"/a", "/a", 7}};
    EXPECT_EQ(data.AttachmentPaths(), (std::vector<std::string>{"/defs/b", "/a", "/tmp/c", "d"}));
}

}  // namespace
