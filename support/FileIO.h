#pragma once
// Whole-file reading and writing with the program's file error messages:
//   ファイル "<full path>". <reason> は開けません        (EFOpenError)
//   ファイル "<full path>". <reason> を作成できません    (EFCreateError)
// Paths are byte strings in the locale's encoding and go to the file system unchanged.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace klv {

// A file open for reading, read block by block; closed with the object.
class TFileReader {
public:
    // Raises EFOpenError when the file cannot be opened (missing, a directory, no permission,
    // held by another writer).
    explicit TFileReader(const std::string& path);
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // A regular file, whose size is known before it is read; a pipe or a device is not.
    bool Regular() const;
    // The size the file has now.
    std::uint64_t Size() const;
    // Fills `block` as far as the file allows: fewer bytes only at its end, 0 past it. Raises
    // EReadError when reading fails.
    std::size_t Read(std::span<char> block);
    // The rest of the file, read whole.
    std::string ReadRest();

private:
    std::string FPath;
    int FDescriptor = -1;
    bool FRegular = false;
};

// The path made absolute, with "." and ".." resolved by name.
std::string FullPathName(const std::string& path);

// The bytes of the file. Raises EFOpenError when it cannot be opened (missing, a directory,
// no permission, held by another writer) and EReadError when reading it fails.
std::string ReadWholeFile(const std::string& path);

// Creates the file, or truncates an existing one, and writes bytes to it while holding it
// exclusively. Raises EFCreateError when that fails; an existing file is left as it was when
// it cannot be opened or locked.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace klv
