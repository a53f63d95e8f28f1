/*
 * Checks that ContentTypeForFile picks a MIME type from the last extension of a file name alone,
 * falling back to application/octet-stream. It also checks that ExtensionForContentType maps a
 * type back to its suffix with the dot.
 */
#include "mail/MimeTypes.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase {
    const char* name;
    std::string fileName;
    std::string type;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ContentTypeForFile : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeForFile, ByExtensionOnly) {
    EXPECT_EQ(ruzo::ContentTypeForFile(GetParam().fileName), GetParam().type);
}

// The fallback type, expected for any name without a usable extension.
constexpr const char* kOctets = "application/octet-stream";

// A dot only in a folder name, or as the final character, gives no extension, while the letter
// case of an extension does not matter.
INSTANTIATE_TEST_SUITE_P(
    , ContentTypeForFile,
    testing::Values(
        TypeCase{"Text", "/home/taro/report.txt", "text/plain"},
        TypeCase{"ExtensionCaseIgnored", "PHOTO.JPG", "image/jpeg"},
        TypeCase{"LastDotDecides", "backup.tar.gz", "application/gzip"},
        TypeCase{"JapaneseName", "\xE5\xA0\xB1\xE5\x91\x8A.pdf", "application/pdf"},
        // The database knows these whole names; without an extension they stay octets.
        TypeCase{"WholeNameNotMatched", "Makefile", kOctets},
        TypeCase{"WholeNamePrefixNotMatched", "README.xyz", kOctets},
        TypeCase{"DotInFolderOnly", "/tmp/v1.2/Makefile", kOctets},
        TypeCase{"UnregisteredExtension", "data.qqzzx", kOctets},
        TypeCase{"FinalDot", "name.", kOctets}),
    [](const auto& info) { return std::string(info.param.name); });

// Unknown types and types without a registered suffix both give an empty string.
TEST(ExtensionForContentType, PreferredSuffixWithDot) {
    EXPECT_EQ(ruzo::ExtensionForContentType("text/plain"), ".txt");
    EXPECT_EQ(ruzo::ExtensionForContentType("image/jpeg"), ".jpg");
    EXPECT_EQ(ruzo::ExtensionForContentType("no/such-type"), "");
    EXPECT_EQ(ruzo::ExtensionForContentType("inode/directory"), "");
}

}  // namespace
