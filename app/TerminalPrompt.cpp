#include "app/TerminalPrompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tvl {
namespace {

// Longest line read; the buffer is sized once so that no reallocation leaves a copy behind.
constexpr std::size_t MaxLine = 4096;
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal settings to restore, read by the signal handler.
termios SavedSettings;
volatile sig_atomic_t EchoIsOff = 0;

extern "C" void RestoreAndRaise(int signal) {
    if (EchoIsOff) tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Echo off for its lifetime, with the signal handlers that turn it back on.
class TEchoOff {
public:
    TEchoOff() {
        if (tcgetattr(STDIN_FILENO, &SavedSettings) != 0) return;
        struct sigaction action {};
        action.sa_handler = RestoreAndRaise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &action, &FOld[i]);
        termios quiet = SavedSettings;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ECHONL;  // the Enter key still moves to the next line
        EchoIsOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~TEchoOff() {
        if (EchoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedSettings);
        EchoIsOff = 0;
        for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &FOld[i], nullptr);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    struct sigaction FOld[std::size(Signals)] {};
};

void WritePrompt(const std::string& prompt) {
    const int tty = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    const int fd = tty >= 0 ? tty : STDERR_FILENO;
    for (std::size_t done = 0; done < prompt.size();) {
        const ssize_t put = write(fd, prompt.data() + done, prompt.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    if (tty >= 0) close(tty);
}

// One line from standard input, byte by byte so nothing after it is taken from the terminal;
// false when it ends before a line break.
bool ReadLine(std::string& line) {
    line.reserve(MaxLine);
    for (;;) {
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (c == '\n') break;
        if (line.size() < MaxLine) line.push_back(c);
        c = 0;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

TSourceAnswer ReadFromTerminal(const std::string& prompt) {
    TSourceAnswer answer;
    if (!isatty(STDIN_FILENO)) {
        answer.Why = "標準入力が端末でない";
        return answer;
    }
    std::string line;
    bool complete = false;
    {
        const TEchoOff echoOff;
        WritePrompt(prompt);
        complete = ReadLine(line);
    }
    if (complete && !line.empty()) {
        answer.Secret = klv::TSecret(std::move(line));
    } else {
        klv::WipeString(line);
        answer.Why = complete ? "端末で空の入力" : "端末の入力が終わった";
    }
    return answer;
}

}  // namespace tvl
