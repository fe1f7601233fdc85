// tonvale-cli.exe's outputs on Windows, as a child process: what its
// temporary files are named and leave behind (Ctrl+C included), files that
// others put at the target or under the temporary's name while it writes,
// hidden and system attributes of a replaced output, the NUL device and
// named pipes. The moment between a picture's first band and the rest is
// held with TONVALE_TEST_HOLD (writer_hold.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/totals_line.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "win/cli_process.h"
#include "win/ctrl_c_sender.h"
#include "win/win_files.h"

namespace {

const Bytes PICTURE = colourfulBmp24(5, 3);
const Bytes OLD = {'o', 'l', 'd'};

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// "~tv" and ten of [0-9a-z]: a named temporary of the tool.
bool isTemporaryName(const std::string& name) {
    if (name.size() != 13 || name.compare(0, 3, "~tv") != 0) return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'z'))) return false;
    return true;
}

// Waits until path exists (or, with present false, until it is gone), while
// the tool runs; a guard of 30 s against a tool that never gets there.
bool waitUntilPresent(const std::string& path, const CliProcess& cli, bool present) {
    const DWORD deadline = GetTickCount() + 30000;
    while (exists(path) != present) {
        if (!cli.running() || static_cast<LONG>(GetTickCount() - deadline) > 0) return false;
        Sleep(5);
    }
    return true;
}

bool waitUntilExists(const std::string& path, const CliProcess& cli) { return waitUntilPresent(path, cli, true); }

// Lets the held writer go on and waits until the mark's name is gone. Under
// Wine a file removed while another handle holds it open keeps its name
// until that handle closes, and the tool closes its new mark a moment after
// the test sees it; a wait for the next mark before then would find this one.
bool letGo(const std::string& hold, const CliProcess& cli) {
    return DeleteFileA(hold.c_str()) && waitUntilPresent(hold, cli, false);
}

// Starts the tool with TONVALE_TEST_HOLD=hold, which it inherits, and
// waits until the writer of its first picture holds after the first band.
bool startHeld(CliProcess& cli, const std::vector<std::string>& args, const std::string& hold) {
    SetEnvironmentVariableA("TONVALE_TEST_HOLD", hold.c_str());
    const bool started = cli.start(args);
    SetEnvironmentVariableA("TONVALE_TEST_HOLD", nullptr);
    return started && waitUntilExists(hold, cli);
}

// The one named temporary in folder, or "".
std::string temporaryIn(const std::string& folder) {
    std::string found;
    for (const std::string& name : namesIn(folder))
        if (name.compare(0, 3, "~tv") == 0) {
            if (!found.empty()) return "";
            found = name;
        }
    return found;
}

// A folder inside dir, made.
std::string folderIn(const TempDir& dir, const char* name) {
    const std::string folder = dir.file(name);
    return CreateDirectoryA(folder.c_str(), nullptr) ? folder : "";
}

// A named pipe server of one instance, as most are, that reads on a thread
// of its own what its client writes, until the client closes.
class PipeReader {
public:
    explicit PipeReader(const std::string& name)
        : path(name), server(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                              65536, 65536, 0, nullptr)),
          thread(nullptr) {
        if (server != INVALID_HANDLE_VALUE) thread = CreateThread(nullptr, 0, readAll, this, 0, nullptr);
    }
    ~PipeReader() {
        finish();
        if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool serving() const { return thread != nullptr; }
    // What the client wrote. Where none came, this process is the client
    // and writes nothing, so that the thread ends.
    Bytes finish() {
        if (!thread) return received;
        if (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
            HANDLE client = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
        }
        WaitForSingleObject(thread, 30000);
        CloseHandle(thread);
        thread = nullptr;
        return received;
    }

private:
    static DWORD WINAPI readAll(void* self) {
        PipeReader* reader = static_cast<PipeReader*>(self);
        if (!ConnectNamedPipe(reader->server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
        uint8_t buffer[65536];
        DWORD got = 0;
        while (ReadFile(reader->server, buffer, sizeof buffer, &got, nullptr) && got > 0)
            reader->received.insert(reader->received.end(), buffer, buffer + got);
        return 0;
    }

    std::string path;
    HANDLE server;
    HANDLE thread;
    Bytes received;
};

}  // namespace

// Ctrl+C while the second picture of a batch is written: the tool removes
// its temporary, says nothing and exits with 130; the first picture's
// output, already in place, stays. Ctrl+Break and the console's closing go
// to the same handler, but Wine cannot send them (ctrl_c_sender.h).
TEST(CliOutputsUnderWine, CtrlCRemovesTheTemporaryAndKeepsWhatIsInPlace) {
    TempDir dir;
    const std::string out = folderIn(dir, "out"), hold = dir.file("hold");
    const std::string first = dir.file("first.bmp"), second = dir.file("second.bmp");
    const Bytes firstPicture = colourfulBmp24(3, 2);
    ASSERT_TRUE(writeWin(first, firstPicture));
    ASSERT_TRUE(writeWin(second, PICTURE));
    CliProcess cli;
    ASSERT_TRUE(startHeld(cli, {"-j1", first, second, "-d", out}, hold));
    // Let go, the first output is put in place, and the second picture's
    // writer holds.
    ASSERT_TRUE(letGo(hold, cli));
    ASSERT_TRUE(waitUntilExists(hold, cli));
    const std::vector<std::string> held = namesIn(out);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], "first.bmp");
    EXPECT_TRUE(isTemporaryName(held[1])) << held[1];

    EXPECT_EQ(sendCtrlC(cli.processId()), CTRL_C_SENT);
    const CliRun run = cli.finish();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 130u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"first.bmp"});
    EXPECT_EQ(readWin(out + "\\first.bmp"), savedForm(firstPicture));
}

// Each row: what another program does in the output's folder while the
// writer holds, after which it goes on. The output fails with its cause
// and exit code 1. The target is as it was before the tool moved, and the
// other program's file stays as it made it; nothing else is left.
TEST(CliOutputsUnderWine, FilesPutAtTheTargetOrTheTemporarysNameMeanwhileAreKept) {
    enum Action { MAKE_TARGET, TAKE_TEMPORARY_NAME };
    const Bytes late = {'l', 'a', 't', 'e'};
    struct Row {
        const char* what;
        Action action;
        bool force;  // with --force over a target that holds OLD
        const char* cause;
    } rows[] = {
        {"a file made at the target without --force", MAKE_TARGET, false, "already exists (use --force to replace it)"},
        // The temporary is open with FILE_SHARE_DELETE only: Windows lets
        // it be renamed (replacing it fails with ERROR_ACCESS_DENIED).
        {"the temporary renamed and another file put under its name, with --force", TAKE_TEMPORARY_NAME, true,
         "not written: another file took its temporary file's name"},
        {"the temporary renamed and another file put under its name, a new output", TAKE_TEMPORARY_NAME, false,
         "not written: another file took its temporary file's name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string out = folderIn(dir, "out"), hold = dir.file("hold"), input = dir.file("in.bmp");
        const std::string target = out + "\\target.bmp";
        ASSERT_TRUE(writeWin(input, PICTURE));
        if (row.force) {
            ASSERT_TRUE(writeWin(target, OLD));
        }
        std::vector<std::string> args = {input, "-o", target};
        if (row.force) args.insert(args.begin(), "--force");
        CliProcess cli;
        ASSERT_TRUE(startHeld(cli, args, hold));
        const std::string temporary = temporaryIn(out);
        ASSERT_TRUE(isTemporaryName(temporary)) << temporary;
        std::vector<std::string> left;  // in out at the end
        if (row.action == MAKE_TARGET) {
            ASSERT_TRUE(writeWin(target, late));
            left = {"target.bmp"};
        } else {
            const std::string temporaryPath = out + "\\" + temporary;
            ASSERT_TRUE(MoveFileExA(temporaryPath.c_str(), dir.file("moved").c_str(), 0)) << GetLastError();
            ASSERT_TRUE(writeWin(temporaryPath, late));
            left = {temporary};
            if (row.force) left.insert(left.begin(), "target.bmp");
        }
        ASSERT_TRUE(DeleteFileA(hold.c_str()));
        const CliRun run = cli.finish();
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u);
        // The C runtime's text mode ends the line with CR LF.
        EXPECT_EQ(run.err, "tonvale-cli: " + target + ": " + row.cause + "\r\n");
        EXPECT_EQ(namesIn(out), left);
        if (row.action == MAKE_TARGET) {
            EXPECT_EQ(readWin(target), late);
        } else {
            EXPECT_EQ(readWin(out + "\\" + temporary), late);
            EXPECT_EQ(readWin(target), row.force ? OLD : Bytes());
        }
    }
}

// Files under the names the tool's temporaries used to have, ~tv0 to
// ~tv999, block no output and are left as they were.
TEST(CliOutputsUnderWine, OldStyleTemporaryNamesBlockNothingAndAreLeftAlone) {
    TempDir dir;
    const std::string out = folderIn(dir, "out"), input = dir.file("in.bmp");
    ASSERT_TRUE(writeWin(input, PICTURE));
    std::vector<std::string> names = {"in.bmp"};
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "~tv" + std::to_string(i);
        ASSERT_TRUE(writeWin(out + "\\" + name, Bytes(name.begin(), name.end())));
        names.push_back(name);
    }
    const CliRun run = runCli({input, "-d", out});
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readWin(out + "\\in.bmp"), savedForm(PICTURE));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(namesIn(out), names);
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "~tv" + std::to_string(i);
        EXPECT_EQ(readWin(out + "\\" + name), Bytes(name.begin(), name.end()));
    }
}

// Two workers on a batch whose last input bears an old temporary's name,
// src\~tv0, while a picture of 3 MB keeps the other worker writing: every
// output holds its own input's pixels.
TEST(CliOutputsUnderWine, AnInputNamedLikeATemporaryIsConvertedBesideOthers) {
    TempDir dir;
    const std::string src = folderIn(dir, "src"), out = folderIn(dir, "out");
    struct Input {
        const char* name;
        Bytes picture;
    } inputs[] = {
        {"big.bmp", colourfulBmp24(1000, 1000)}, {"s1.bmp", colourfulBmp24(3, 2)},
        {"s2.bmp", colourfulBmp24(2, 3)},        {"s3.bmp", colourfulBmp24(5, 1)},
        {"~tv0", colourfulBmp24(1, 4)},
    };
    std::vector<std::string> args = {"-j2"};
    for (const Input& input : inputs) {
        ASSERT_TRUE(writeWin(src + "\\" + input.name, input.picture));
        args.push_back(src + "\\" + input.name);
    }
    args.insert(args.end(), {"-d", out});
    const CliRun run = runCli(args);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, totalsLine(5, 0));
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        EXPECT_EQ(readWin(out + "\\" + input.name), savedForm(input.picture));
    }
    EXPECT_EQ(namesIn(out).size(), 5u);
}

// Each row: the attributes of an output that --force replaces. The new
// file keeps its hidden and system attributes (MoveFileExA alone would give
// it the new file's) and gets none that the old one did not have.
TEST(CliOutputsUnderWine, AReplacedOutputKeepsItsHiddenAndSystemAttributes) {
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD rows[] = {0, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, kept};
    TempDir dir;
    const std::string input = dir.file("in.bmp"), output = dir.file("old.bmp");
    ASSERT_TRUE(writeWin(input, PICTURE));
    for (const DWORD attributes : rows) {
        SCOPED_TRACE(attributes);
        ASSERT_TRUE(writeWin(output, OLD));
        ASSERT_TRUE(SetFileAttributesA(output.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL));
        ASSERT_EQ(GetFileAttributesA(output.c_str()) & kept, attributes);
        const CliRun run = runCli({"--force", input, "-o", output});
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readWin(output), savedForm(PICTURE));
        EXPECT_EQ(GetFileAttributesA(output.c_str()) & kept, attributes);
        SetFileAttributesA(output.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// NUL, the null device, as the output: written into without --force and
// with no temporary, so nothing appears in the current folder, where the
// temporary of a file named NUL would be made.
TEST(CliOutputsUnderWine, TheNullDeviceIsWrittenWithoutForceOrTemporary) {
    TempDir dir;
    const std::string current = folderIn(dir, "current"), input = dir.file("in.bmp");
    ASSERT_TRUE(writeWin(input, PICTURE));
    const CliRun run = runCli({input, "-o", "NUL"}, current);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(namesIn(current), std::vector<std::string>{});
}

// Each row: a named pipe as the input, whose server (this test) never
// writes, with one instance or two. It is refused at once as no regular
// file, where reading it would wait for ever; with one instance, that is
// taken by the tool's first look at its inputs, which connects to it.
TEST(CliOutputsUnderWine, ANamedPipeInputIsRefusedAtOnce) {
    TempDir dir;
    const std::string pipe = "\\\\.\\pipe\\tonvale-test-" + std::to_string(GetCurrentProcessId());
    const std::string output = dir.file("out.bmp");
    for (const DWORD instances : {1, 2}) {
        SCOPED_TRACE(instances);
        std::vector<HANDLE> servers;
        for (DWORD i = 0; i < instances; ++i) {
            servers.push_back(CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                               instances, 4096, 4096, 0, nullptr));
            ASSERT_NE(servers.back(), INVALID_HANDLE_VALUE) << GetLastError();
        }
        const CliRun run = runCli({pipe, "-o", output});
        for (HANDLE server : servers) CloseHandle(server);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.err, "tonvale-cli: " + pipe + ": not a regular file\r\n");
        EXPECT_FALSE(exists(output));
    }
}

// Each row: a named pipe as the output, whose server has one instance, with
// or without --force. The picture goes into it, with no temporary. (A look
// at the target that opened it would connect and take that instance from
// the write.)
TEST(CliOutputsUnderWine, ANamedPipeOutputOfOneInstanceIsWrittenInto) {
    TempDir dir;
    const std::string input = dir.file("in.bmp");
    ASSERT_TRUE(writeWin(input, PICTURE));
    const std::string pipe = "\\\\.\\pipe\\tonvale-test-out-" + std::to_string(GetCurrentProcessId());
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        PipeReader reader(pipe);
        ASSERT_TRUE(reader.serving()) << GetLastError();
        std::vector<std::string> args = {input, "-o", pipe};
        if (force) args.insert(args.begin(), "--force");
        const CliRun run = runCli(args);
        EXPECT_EQ(reader.finish(), savedForm(PICTURE));
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"in.bmp"});
    }
}
