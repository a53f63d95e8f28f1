/*
 * Exercises ReadWholeFile and WriteWholeFile on real files in a scratch directory: paths that
 * cannot be opened, exact byte round-trips at block edges and large sizes, a file that reports
 * size zero, truncation on write, and files held under an exclusive flock. Every failure is
 * checked through its full message, built by Message from the path, the strerror text of the
 * expected errno and a fixed Japanese ending, so a change in wording or in the errno reported
 * fails here.
 */
#include "support/FileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>

#include "support/Exceptions.h"
#include "tests/support/ScratchDir.h"

namespace {

using testutil::ScratchDir;

// The errno part comes from strerror, so the expected text follows whatever the C library prints
// for that code.
std::string Message(const std::string& path, int error, const char* ending) {
    return "ファイル \"" + path + "\". " + std::strerror(error) + ending;
}

// Places that cannot be opened or created even by root: the path and the reason.
struct BadPlace {
    const char* name;
    // Creates whatever the case needs inside the given directory and returns the path to try; it
    // runs inside each test, so every test gets a fresh directory.
    std::function<std::string(const ScratchDir&)> prepare;
    int error;
};

// Each failure comes from the path's shape, not from permissions: a missing parent gives ENOENT, a
// directory gives EISDIR, and a regular file used as a parent gives ENOTDIR.
const BadPlace kBadPlaces[] = {
    {"MissingFolder", [](const ScratchDir& d) { return d.path("no-such-folder/f.txt"); }, ENOENT},
    {"Directory",
     [](const ScratchDir& d) {
         std::filesystem::create_directory(d.path("dir"));
         return d.path("dir");
     },
     EISDIR},
    {"BelowRegularFile",
     [](const ScratchDir& d) { return d.write("plain", "x") + "/f.txt"; }, ENOTDIR},
};

void PrintTo(const BadPlace& c, std::ostream* os) { *os << c.name; }

class UnusablePath : public testing::TestWithParam<BadPlace> {};

TEST_P(UnusablePath, ReadRaisesOpenError) {
    ScratchDir dir;
    std::string path = GetParam().prepare(dir);
    try {
        klv::ReadWholeFile(path);
        ADD_FAILURE() << "read " << path;
    } catch (const klv::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), Message(path, GetParam().error, " は開けません"));
    }
}

// The same paths must fail for writing with EFCreateError and the same errno, so a write neither
// creates a missing folder nor replaces a directory.
TEST_P(UnusablePath, WriteRaisesCreateError) {
    ScratchDir dir;
    std::string path = GetParam().prepare(dir);
    try {
        klv::WriteWholeFile(path, "data");
        ADD_FAILURE() << "wrote " << path;
    } catch (const klv::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), Message(path, GetParam().error, " を作成できません"));
    }
}

INSTANTIATE_TEST_SUITE_P(, UnusablePath, testing::ValuesIn(kBadPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// The path goes through "sub/../" although sub does not exist, yet the message shows
// dir.path("missing.def"), so the name is resolved without touching the disk before it is
// reported.
TEST(ReadWholeFile, MissingFileNamesItsFullPath) {
    ScratchDir dir;
    std::string full = dir.path("missing.def");
    try {
        klv::ReadWholeFile(dir.path("sub/../missing.def"));
        ADD_FAILURE();
    } catch (const klv::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), Message(full, ENOENT, " は開けません"));
    }
}

TEST(ReadWholeFile, ReturnsEveryByte) {
    ScratchDir dir;
    // CR, NUL and non-text bytes would expose any text-mode or NUL-terminated handling; the
    // 200000-byte tail spans several 64 KiB blocks.
    std::string bytes("a\r\n\0\x81\x40\xFF\r", 8);
    bytes += std::string(200000, 'z');
    EXPECT_EQ(klv::ReadWholeFile(dir.write("f", bytes)), bytes);
    EXPECT_EQ(klv::ReadWholeFile(dir.write("empty", "")), "");
}

// Lengths at the edges of the read loop's 64 KiB block, and one long enough to be held in
// 2 MiB pages.
struct FileLength {
    const char* name;
    std::size_t length;
};

void PrintTo(const FileLength& row, std::ostream* os) { *os << row.name; }

class ReadWholeFileLength : public testing::TestWithParam<FileLength> {};

TEST_P(ReadWholeFileLength, ReturnsEveryByte) {
    ScratchDir dir;
    std::string bytes(GetParam().length, '\0');
    // Seeding with the length gives each row different contents that stay the same from run to
    // run.
    std::mt19937 random(static_cast<unsigned>(GetParam().length));
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string read = klv::ReadWholeFile(dir.write("f", bytes));
    ASSERT_EQ(read.size(), bytes.size());
    // Compares with == and prints only the first differing offset, because gtest would otherwise
    // print both multi-megabyte strings.
    EXPECT_TRUE(read == bytes) << "first difference at "
                               << std::mismatch(read.begin(), read.end(), bytes.begin()).first -
                                      read.begin();
}

INSTANTIATE_TEST_SUITE_P(, ReadWholeFileLength,
                         testing::Values(FileLength{"OneByteShortOfABlock", 65535},
                                         FileLength{"OneBlock", 65536},
                                         FileLength{"OneBytePastABlock", 65537},
                                         FileLength{"SeveralHugePages", (9u << 20) + 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The size a file reports is only where reading starts: /proc files report 0.
TEST(ReadWholeFile, ReadsToTheEndOfAFileThatReportsNoSize) {
    std::ifstream in("/proc/version", std::ios::binary);
    const std::string expected(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(expected.empty());
    // The ASSERT above stops an empty expected text from letting an empty result pass; a reader
    // that trusted the reported size of 0 would return nothing.
    EXPECT_EQ(klv::ReadWholeFile("/proc/version"), expected);
}

// Writing a shorter text over a longer file must leave only the new bytes, and an embedded NUL
// must be written, not end the text.
TEST(WriteWholeFile, CreatesAndTruncates) {
    ScratchDir dir;
    klv::WriteWholeFile(dir.path("new"), std::string("a\0b", 3));
    EXPECT_EQ(dir.read("new"), std::string("a\0b", 3));
    dir.write("old", "a much longer earlier content");
    klv::WriteWholeFile(dir.path("old"), "short");
    EXPECT_EQ(dir.read("old"), "short");
}

// Another instance holding the file keeps it from being read, and from being overwritten.
TEST(FileLocks, FileHeldByWriterStaysIntact) {
    ScratchDir dir;
    std::string path = dir.write("held", "original");
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The exclusive flock is taken through a separate descriptor, as another instance would hold
    // it; both calls must then fail, the write with EWOULDBLOCK, so its lock attempt gives up
    // instead of waiting.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_THROW(klv::ReadWholeFile(path), klv::EFOpenError);
    try {
        klv::WriteWholeFile(path, "replacement");
        ADD_FAILURE() << "wrote a held file";
    } catch (const klv::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), Message(path, EWOULDBLOCK, " を作成できません"));
    }
    ::close(fd);
    // Once close releases the lock, the file must still hold its original bytes, so the failed
    // write neither truncated nor replaced it.
    EXPECT_EQ(dir.read("held"), "original");
}

}  // namespace
