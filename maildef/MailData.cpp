/*
 * Keeps recipients as name=address entries in the three lists and reads them back by splitting
 * each at its first "=". It also lists the ATTACH= paths ahead of the caller's files, gives a
 * UTF-8 copy of the connection settings, and tells which line of the loaded file last set a key.
 */
#include "maildef/MailData.h"


namespace tvl {

namespace {

std::string Entry(std::string_view name, std::string_view address) {
    std::string entry;
    // The extra byte is for the "=" between name and address.
    entry.reserve(name.size() + address.size() + 1);
    entry += name;
    entry += '=';
    entry += address;
    return entry;
}

}  // namespace

void TMailData::AddTo(std::string_view name, std::string_view address) {
    FToList.add(Entry(name, address));
}

void TMailData::AddCc(std::string_view name, std::string_view address) {
    FCcList.add(Entry(name, address));
}

void TMailData::AddBcc(std::string_view name, std::string_view address) {
    FBccList.add(Entry(name, address));
}

std::string TMailData::EntryAddress(const klv::StringList& list, std::size_t index) {
    const std::string& entry = list[index];
    auto eq = entry.find('=');
    // Only the first "=" splits an entry, so «n=x=y» gives the address «x=y», and an entry with no
    // "=" comes back whole.
    return eq == std::string::npos ? entry : entry.substr(eq + 1);
}

std::string TMailData::ToName(std::size_t index) const { return FToList.name(index); }
std::string TMailData::CcName(std::size_t index) const { return FCcList.name(index); }
std::string TMailData::BccName(std::size_t index) const { return FBccList.name(index); }
std::string TMailData::ToAddress(std::size_t index) const { return EntryAddress(FToList, index); }
std::string TMailData::CcAddress(std::size_t index) const { return EntryAddress(FCcList, index); }
std::string TMailData::BccAddress(std::size_t index) const { return EntryAddress(FBccList, index); }

std::vector<std::string> TMailData::AttachmentPaths() const {
    std::vector<std::string> paths;
    paths.reserve(FAttachLines.size() + FAttachFiles.size());
    for (const TAttachLine& line : FAttachLines) paths.push_back(line.Path);
    paths.insert(paths.end(), FAttachFiles.begin(), FAttachFiles.end());
    return paths;
}

TConnectionSettings TMailData::Utf8Settings() const {
    TConnectionSettings settings = FSettings;
    // Security, Auth and Fingerprint are left as the record's bytes.
    for (std::string* text : {&settings.User, &settings.CaFile, &settings.Helo}) *text = Utf8(*text);
    return settings;
}

std::string TMailData::Where(std::string_view key) const {
    // A record that was never loaded has no path, so a message built on Where gets no location
    // prefix.
    if (FPath.empty()) return {};
    const auto found = FKeyLines.find(key);
    // The key was never read from the file, so only the path is given.
    if (found == FKeyLines.end()) return FPath + ": ";
    return FPath + ":" + std::to_string(found->second) + ": ";
}

}  // namespace tvl
