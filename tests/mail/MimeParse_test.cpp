// Composed messages read by an independent MIME parser (Python's email package).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "MessageFixtures.h"
#include "mail/MailMessage.h"

namespace {

namespace fs = std::filesystem;

// SetUp skips every test in this file when no interpreter exists at this fixed path.
const char* const kPython = "/usr/bin/python3";

// Runs the command through popen, so the shell splits it, and gathers its standard output in
// 4096-byte reads until fread returns zero. A failed popen gives an empty string, and the
// command's exit status is not looked at.
std::string RunCapturingOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Writes the value as a compact JSON array, so it can be compared with literal text that has no
// spaces.
std::string Json(const QJsonValue& value) {
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
}

class MimeParseTest : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kPython)) GTEST_SKIP() << kPython << " is not installed";
        // The process id in the folder name keeps test processes that run at once from sharing a
        // folder.
        dir_ = fs::temp_directory_path() / ("tarvelle-mimeparse-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // dir_ stays empty when SetUp skipped, so nothing is removed then.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Passes every file in dir_ to the script in one run, and the results below are looked up by
    // bare file name. Output that is not a JSON object fails the test with the raw output printed,
    // and an empty object comes back.
    QJsonObject ParseAll() {
        std::string command = std::string(kPython) + " " + TEST_DATA_DIR + "/parse_mime.py";
        for (const auto& entry : fs::directory_iterator(dir_))
            command += " '" + entry.path().string() + "'";
        std::string output = RunCapturingOutput(command);
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(output));
        EXPECT_TRUE(document.isObject()) << output;
        return document.object();
    }

    fs::path dir_;
};

TEST_F(MimeParseTest, EveryStructureParsesWithItsContentIntact) {
    std::map<std::string, std::map<std::string, std::string>> contents;
    for (const ruzo_test::StructureRow& row : ruzo_test::StructureRows()) {
        ruzo::TMailMessage message(ruzo_test::FixedEnvironment());
        message.SetCharset("ISO-2022-JP");
        message.SetTextEncoding(ruzo::et7Bit);
        message.PutFrom(R"(Taro "T" Yamada)", "a0@example.com");
        message.ToList.AddNameAddress(R"(C:\Users\taro)", "a1@example.com");
        message.ToList.AddNameAddress("Yamada, Taro; HQ", "a2@example.com");
        message.PutSubject("Report");
        const testutil::ScratchDir files;
        // Compose returns the content expected for each leaf, which is kept under the row's name
        // for the comparison after parsing.
        contents[row.name] = ruzo_test::Compose(message, row.steps, files);
        message.PutMessageId("::1");
        // Binary mode keeps the message's CRLF line ends unchanged on disk.
        std::ofstream(dir_ / (std::string(row.name) + ".eml"), std::ios::binary)
            << ruzo_test::FullText(message);
    }

    QJsonObject parsed = ParseAll();
    for (const ruzo_test::StructureRow& row : ruzo_test::StructureRows()) {
        SCOPED_TRACE(row.name);
        QJsonObject result = parsed.value(QString(row.name) + ".eml").toObject();
        // A missing result stops this row here, since every later check would only see empty
        // values.
        ASSERT_FALSE(result.isEmpty());
        EXPECT_EQ(result.value("tree").toString().toStdString(), row.structure);
        EXPECT_EQ(Json(result.value("defects")), "[]");
        EXPECT_TRUE(result.value("lengthMatches").toBool());
        // The display names hold a quote, a backslash, a comma and a semicolon. In the JSON text
        // the inner quotes and backslashes appear escaped, and each name must come back as one
        // mailbox.
        EXPECT_EQ(Json(result.value("from")), R"([["Taro \"T\" Yamada","a0@example.com"]])");
        EXPECT_EQ(Json(result.value("to")),
                  R"([["C:\\Users\\taro","a1@example.com"],)"
                  R"(["Yamada, Taro; HQ","a2@example.com"]])");

        std::map<std::string, std::string> decoded;
        // The script sends leaf payloads in base64, so any bytes survive the JSON. They are
        // decoded here and compared with what was composed.
        for (const QJsonValue& leaf : result.value("leaves").toArray()) {
            QJsonObject object = leaf.toObject();
            decoded[object.value("key").toString().toStdString()] =
                QByteArray::fromBase64(object.value("payload").toString().toLatin1())
                    .toStdString();
        }
        EXPECT_EQ(decoded, contents[row.name]);
    }
}

}  // namespace
