// Encodes one file as an attachment's body is encoded when a message goes out (read a block at
// a time, each block's base64 lines handed on) and writes the lines to standard output, so that
// bench/base64-vs-coreutils.sh can run it beside `base64 -w 76` on the same file.
#include <cstdio>
#include <string>
#include <string_view>

#include "mail/FileBody.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE  (run by bench/base64-vs-coreutils.sh)\n", argv[0]);
        return argc == 1 ? 0 : 2;
    }
    try {
        const ruzo::TFileBody body{argv[1], klv::TFileReader(argv[1]).Size()};
        const bool written = body.WriteBase64([](std::string_view lines) {
            return std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size();
        });
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const klv::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
