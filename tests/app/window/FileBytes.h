#pragma once
// A file's bytes, read and written whole, for the window tests' fixtures.
#include <QFile>
#include <QString>
#include <fstream>
#include <sstream>
#include <string>

namespace apptest {

inline std::string ReadBytes(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
}

}  // namespace apptest
