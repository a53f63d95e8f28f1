/*
 * Runs the password command under /bin/sh and takes the first line of its standard output as a
 * secret. RunPasswordCommand makes two pipes, and Start spawns the shell with them as its standard
 * output and error. Collect polls both pipes until they close or the deadline passes, then reaps
 * or kills the child. The exit status decides whether the line is returned or an ESecretError
 * raised. The line lives in a buffer reserved once and wiped when TRun ends, and each read buffer
 * is zeroed after its chunk.
 */
#include "app/PasswordCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "mail/smtp/SmtpFailure.h"
#include "support/Exceptions.h"

// The program's own environment, passed unchanged to the shell.
extern char** environ;

namespace tvl {
namespace {

using Clock = std::chrono::steady_clock;

// Longest first line kept, sized once so that no reallocation leaves a copy behind.
constexpr std::size_t MaxLine = 64 * 1024;
// Standard error quoted in a message.
constexpr std::size_t MaxErrorText = 2000;

const std::string Name = "--password-command";

struct TPipe {
    int Read = -1;
    int Write = -1;
    TPipe() {
        int ends[2];
        // O_CLOEXEC keeps both ends out of the child, except the write ends that dup2 installs as
        // its descriptors 1 and 2.
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw klv::ESecretError(Name + " を実行できません: " + std::strerror(errno));
        Read = ends[0];
        Write = ends[1];
    }
    ~TPipe() { CloseRead(), CloseWrite(); }
    void CloseRead() { Close(Read); }
    void CloseWrite() { Close(Write); }
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// What the command wrote and how it ended.
struct TRun {
    std::string Line;     // standard output up to its first LF
    bool LineDone = false;
    std::string Errors;   // the start of standard error
    bool TimedOut = false;
    int Status = 0;       // from waitpid
    // Wipes the line however the run ends, by return or by exception.
    ~TRun() { klv::WipeString(Line); }
};

pid_t Start(const std::string& command, TPipe& out, TPipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.Write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Write, STDERR_FILENO);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or its reads would never reach end of file while the
    // parent still holds them.
    out.CloseWrite();
    err.CloseWrite();
    if (error != 0) throw klv::ESecretError(Name + " を実行できません: " + std::strerror(error));
    return pid;
}

void TakeOutput(TRun& run, std::string_view chunk) {
    // Once the line is complete, further output is still read and discarded, which keeps the pipe
    // drained so the command cannot block on it.
    if (run.LineDone) return;
    const std::size_t end = chunk.find('\n');
    const std::string_view part = chunk.substr(0, end);
    // Never appends beyond MaxLine, so the reserved buffer does not reallocate. For example,
    // chunks "pa" and "ss\nxyz" leave "pass" and mark the line done.
    run.Line.append(part.substr(0, MaxLine - run.Line.size()));
    run.LineDone = end != std::string_view::npos || run.Line.size() == MaxLine;
}

// Reads one chunk from `fd` into `run`; closes it at its end.
void ReadChunk(int& fd, bool output, TRun& run) {
    std::array<char, 4096> chunk;
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) return;
    // End of file or a read error closes the pipe and sets fd to -1; poll ignores that descriptor,
    // and Collect's loop ends once both are closed.
    if (got <= 0) {
        TPipe::Close(fd);
        return;
    }
    const std::string_view text(chunk.data(), static_cast<std::size_t>(got));
    if (output)
        TakeOutput(run, text);
    else
        run.Errors.append(text.substr(0, MaxErrorText - std::min(MaxErrorText, run.Errors.size())));
    explicit_bzero(chunk.data(), chunk.size());
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads both pipes to their end and reaps the child, or kills it at the deadline.
void Collect(pid_t pid, TPipe& out, TPipe& err, Clock::time_point deadline, TRun& run) {
    while (out.Read >= 0 || err.Read >= 0) {
        pollfd fds[] = {{out.Read, POLLIN, 0}, {err.Read, POLLIN, 0}};
        const int left = MillisecondsLeft(deadline);
        // At the deadline poll is skipped, and the loop ends with the pipes still open.
        const int ready = left > 0 ? poll(fds, 2, left) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (fds[0].revents) ReadChunk(out.Read, true, run);
        if (fds[1].revents) ReadChunk(err.Read, false, run);
    }
    // The child may still run after closing its pipes, so it is reaped by checking every 10 ms up
    // to the same deadline, then killed and waited for.
    while (waitpid(pid, &run.Status, WNOHANG) == 0) {
        if (MillisecondsLeft(deadline) == 0) {
            run.TimedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &run.Status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string TimeText(std::chrono::milliseconds time) {
    // 5000 ms gives "5 秒", while 1500 ms stays in milliseconds.
    return time.count() % 1000 == 0 ? std::to_string(time.count() / 1000) + " 秒"
                                    : std::to_string(time.count()) + " ミリ秒";
}

std::string WithErrors(const std::string& message, std::string errors) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    if (errors.empty()) return message + "。";
    return message + " (標準エラー出力: " + ruzo::EscapeControls(errors) + ")。";
}

}  // namespace

klv::TSecret RunPasswordCommand(const std::string& command, std::chrono::milliseconds timeOut) {
    const Clock::time_point deadline = Clock::now() + timeOut;
    TPipe out;
    TPipe err;
    TRun run;
    run.Line.reserve(MaxLine);
    const pid_t pid = Start(command, out, err);
    Collect(pid, out, err, deadline, run);
    // Checked in order: time-out, signal, nonzero exit, then the output. WEXITSTATUS is read only
    // once the signal case is excluded.
    if (run.TimedOut)
        throw klv::ESecretError(
            WithErrors(Name + " が " + TimeText(timeOut) + "以内に終わらず、止めました", run.Errors));
    if (WIFSIGNALED(run.Status))
        throw klv::ESecretError(WithErrors(
            Name + " がシグナル " + std::to_string(WTERMSIG(run.Status)) + " で終わりました", run.Errors));
    if (WEXITSTATUS(run.Status) != 0)
        throw klv::ESecretError(WithErrors(
            Name + " が終了コード " + std::to_string(WEXITSTATUS(run.Status)) + " で終わりました",
            run.Errors));
    // Removes the CR of a CRLF line end, so "tok\r\n" yields "tok".
    if (!run.Line.empty() && run.Line.back() == '\r') run.Line.pop_back();
    if (run.Line.empty())
        throw klv::ESecretError(WithErrors(Name + " の出力の 1 行目が空です", run.Errors));
    return klv::TSecret(std::move(run.Line));
}

}  // namespace tvl
