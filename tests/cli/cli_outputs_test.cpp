// tonvale-cli's outputs, as a child process on Linux: devices and FIFOs
// written in place and never replaced, inputs that are no regular file
// refused at once, stop signals that end the tool as killed by them with
// nothing of the run left behind, temporaries that no other file can take or
// block, no-clobber at the moment the output takes its name, and the
// permissions of the file an output replaces. The writer's hold
// (TONVALE_TEST_HOLD, cli/writer_hold.h) stops the tool after a picture's
// first band, so that a test acts while an output is being written with
// nothing left to timing. The rows of the named temporaries run the tool
// with a preloaded library that takes O_TMPFILE away
// (no_unnamed_files_preload.cpp), as a file system without it does.
//
// Devices are made with mknod in the test's own folder, never taken from
// /dev: a tool that renames over its output would replace the system's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/child_process.h"
#include "cli/totals_line.h"
#include "image/bmp_layout.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string CLI_PATH = TONVALE_CLI_PATH;
// A run still going after this is killed and fails its test, rather than
// hang it: a tool that waits for a FIFO input's writer waits forever.
const unsigned CHILD_TIMEOUT_SECONDS = 30;
// How long a test waits for a condition before it fails: a guard, never a
// measure.
const auto WAIT_LIMIT = std::chrono::seconds(20);

// How an output's temporary is made: unnamed (O_TMPFILE), or named from the
// start, as where the system has no unnamed files.
enum Temporaries { UNNAMED, NAMED };
const Temporaries BOTH_TEMPORARIES[] = {UNNAMED, NAMED};
const char* describe(Temporaries kind) { return kind == NAMED ? "named temporary" : "unnamed temporary"; }

ChildLimits settingsFor(Temporaries kind) {
    ChildLimits limits;
    limits.timeoutSeconds = CHILD_TIMEOUT_SECONDS;
    if (kind == NAMED) limits.environment = preloading({TONVALE_NO_UNNAMED_FILES_PRELOAD});
    return limits;
}

ChildResult cli(const std::vector<std::string>& args, const ChildLimits& limits = settingsFor(UNNAMED)) {
    return runChild(CLI_PATH, args, limits);
}

std::vector<std::string> withForce(std::vector<std::string> args, bool force) {
    if (force) args.push_back("--force");
    return args;
}

const char* describeForce(bool force) { return force ? "with --force" : "without --force"; }

// The line the tool prints for a file that failed alone.
std::string failureLine(const std::string& path, const std::string& cause) {
    return "tonvale-cli: " + path + ": " + cause + "\n";
}

// What the tool writes for input converted alone into a regular file.
Bytes convertedAlone(const std::string& input) {
    TempDir dir;
    ChildResult r = cli({input, "-o", dir.file("alone.bmp")});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return readBytes(dir.file("alone.bmp"));
}

// Waits while the child runs until ready(); false when the child ended
// first or WAIT_LIMIT went by.
template <typename Ready>
bool waitUntil(const ChildProcess& child, Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!ready()) {
        if (child.hasEnded() || std::chrono::steady_clock::now() > limit) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A tool run whose writer holds after each picture's first band, until the
// test releases it. The mark lies in a folder of its own, outside the
// folders the test looks into, and no mark of an earlier run is left in it.
struct HeldRun {
    TempDir marks;
    const std::string mark = marks.file("hold");
    ChildProcess process;

    void start(const std::vector<std::string>& args, ChildLimits limits) {
        limits.environment.push_back("TONVALE_TEST_HOLD=" + mark);
        process.start(CLI_PATH, args, limits);
    }
    // False when the tool ended without holding.
    bool waitForHold() { return waitUntil(process, [&] { return fileExists(mark); }); }
    void release() { fs::remove(mark); }
};

// "~tv" and 10 of [0-9a-z]: no extension, so that no *.bmp takes it.
std::vector<std::string> linesIn(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

bool isTemporaryName(const std::string& name) { return std::regex_match(name, std::regex("~tv[0-9a-z]{10}")); }

std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : namesIn(folder))
        if (name.rfind("~tv", 0) == 0) found.push_back(name);
    return found;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

struct stat statOf(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool isFifo(const std::string& path) { return S_ISFIFO(statOf(path).st_mode); }

// A descriptor closed when the test leaves, however it leaves. The FIFO
// ends are made close-on-exec: a tool that inherited one would be a reader.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Makes a node of the given type and numbers at path; false, with why, where
// the test may not make or open one (not root, no CAP_MKNOD, a folder on a
// file system mounted nodev).
bool makeNode(const std::string& path, mode_t type, dev_t numbers, std::string* why) {
    if (geteuid() != 0) {
        *why = "device nodes need root";
        return false;
    }
    if (mknod(path.c_str(), type | 0666, numbers) != 0) {
        *why = "mknod failed: " + std::string(strerror(errno));
        return false;
    }
    if (S_ISCHR(type)) {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            *why = "the node cannot be opened here: " + std::string(strerror(errno));
            return false;
        }
        ::close(fd);
    }
    return true;
}

// /dev/null's numbers: writes into it go nowhere.
const dev_t NULL_DEVICE = makedev(1, 3);
// A loop device's numbers, for a block device that nobody opens.
const dev_t LOOP_DEVICE = makedev(7, 0);

// The read side of a FIFO, open before the tool starts so that the tool
// finds a reader, and a thread that reads all that comes. The test keeps a
// write side open too, so that the thread sees no end before the tool has
// opened the FIFO; finish closes it once the tool has ended.
class FifoReader {
public:
    bool start(const std::string& fifo) {
        readSide.fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (readSide.fd < 0) return false;
        writeSide.fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writeSide.fd < 0 || fcntl(readSide.fd, F_SETFL, 0) != 0) return false;
        reader = std::thread([this] { readAll(); });
        return true;
    }
    Bytes finish() {
        writeSide.close();
        if (reader.joinable()) reader.join();
        return bytes;
    }
    ~FifoReader() { finish(); }

private:
    void readAll() {
        uint8_t buffer[65536];
        ssize_t n;
        while ((n = read(readSide.fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    }

    Descriptor readSide, writeSide;
    std::thread reader;
    Bytes bytes;
};

// The opens of one file from start on, as inotify reports them: each is
// queued as it happens, so once a process has ended all of its are there.
class OpenWatch {
public:
    bool start(const std::string& path) {
        events.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return events.fd >= 0 && inotify_add_watch(events.fd, path.c_str(), IN_OPEN) >= 0;
    }
    int opens() {
        alignas(struct inotify_event) char buffer[4096];
        int count = 0;
        ssize_t n;
        while ((n = read(events.fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++count;
                at += static_cast<ssize_t>(sizeof *event + event->len);
            }
        }
        return count;
    }

private:
    Descriptor events;
};

// The mask of one line ("SigIgn:", "SigBlk:") of a /proc status file.
unsigned long long signalMask(const std::string& statusPath, const std::string& field) {
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
    return 0;
}

// Whether the system drops signal as soon as it is sent to the process: it
// is ignored, and no thread blocks it (a blocked signal would wait, ignored
// or not, for whoever takes it).
bool dropsOnSending(pid_t pid, int signal) {
    const unsigned long long bit = 1ull << (signal - 1);
    const std::string process = "/proc/" + std::to_string(pid);
    if (!(signalMask(process + "/status", "SigIgn:") & bit)) return false;
    for (const auto& task : fs::directory_iterator(process + "/task"))
        if (signalMask(task.path().string() + "/status", "SigBlk:") & bit) return false;
    return true;
}

}  // namespace

// A character device stays one and takes the picture, with or without
// --force: nothing is made beside it or renamed over it.
TEST(CliOutputs, ACharacterDeviceIsWrittenIntoAndStaysADevice) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(5, 3));
    const std::string device = dir.file("null");
    std::string why;
    if (!makeNode(device, S_IFCHR, NULL_DEVICE, &why)) GTEST_SKIP() << why;
    for (bool force : {false, true}) {
        SCOPED_TRACE(describeForce(force));
        ChildResult r = cli(withForce({dir.file("in.bmp"), "-o", device}, force));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const struct stat info = statOf(device);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(info.st_rdev, NULL_DEVICE);
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in.bmp", "null"}));
    }
}

// A FIFO with a reader gets every byte of the picture, in order, larger than
// the pipe holds, and stays a FIFO.
TEST(CliOutputs, AFifoWithAReaderGetsThePictureAndStaysAFifo) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(200, 150));
    const Bytes expected = convertedAlone(dir.file("in.bmp"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (bool force : {false, true}) {
        SCOPED_TRACE(describeForce(force));
        FifoReader reader;
        ASSERT_TRUE(reader.start(fifo));
        ChildResult r = cli(withForce({dir.file("in.bmp"), "-o", fifo}, force));
        const Bytes arrived = reader.finish();
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(arrived == expected) << arrived.size() << " bytes arrived of " << expected.size();
        EXPECT_TRUE(isFifo(fifo));
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fifo", "in.bmp"}));
    }
}

// A PNG written as BMP into a FIFO goes bottom band first, its decoder
// starting the file again for every band, while the conversion threads
// work beside it: the same bytes as written into a file, for a picture of
// many bands.
TEST(CliOutputs, APngWrittenAsBmpIntoAFifoIsTheBmpOfAFile) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(640, 1100));
    ASSERT_EQ(cli({dir.file("in.bmp"), "-o", dir.file("in.png")}).exitStatus, 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--hue", "200", "--saturation", "30"}}) {
        SCOPED_TRACE(options.empty() ? "as it is" : "adjusted");
        std::vector<std::string> toFile = options, toFifo = options;
        toFile.insert(toFile.end(), {dir.file("in.png"), "-f", "-o", dir.file("file.bmp")});
        toFifo.insert(toFifo.end(), {dir.file("in.png"), "-o", fifo});
        ASSERT_EQ(cli(toFile).exitStatus, 0);
        FifoReader reader;
        ASSERT_TRUE(reader.start(fifo));
        ChildResult r = cli(toFifo);
        const Bytes arrived = reader.finish();
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_TRUE(arrived == readBytes(dir.file("file.bmp"))) << arrived.size() << " bytes arrived";
    }
}

// A FIFO that nobody reads fails at once; one whose reader leaves after a
// few bytes fails as partly written (the reader leaves while the writer
// holds after the first band, and the next write meets no reader). Either
// way it stays a FIFO and nothing else is made.
TEST(CliOutputs, AFifoWithoutAReaderOrWhoseReaderLeavesFailsAndStaysAFifo) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(40, 30));
    const Bytes expected = convertedAlone(dir.file("in.bmp"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> left = {"fifo", "in.bmp"};
    for (bool force : {false, true}) {
        SCOPED_TRACE(describeForce(force));
        const std::vector<std::string> args = withForce({dir.file("in.bmp"), "-o", fifo}, force);

        ChildResult unread = cli(args);
        EXPECT_EQ(unread.exitStatus, 1);
        EXPECT_EQ(unread.err, failureLine(fifo, "no reader: no program has the FIFO open for reading"));
        EXPECT_TRUE(isFifo(fifo));
        EXPECT_EQ(namesIn(dir.path()), left);

        Descriptor readSide;
        readSide.fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(readSide.fd, 0);
        HeldRun run;
        run.start(args, settingsFor(UNNAMED));
        ASSERT_TRUE(run.waitForHold()) << "the writer never held";
        uint8_t first[10];
        ASSERT_EQ(read(readSide.fd, first, sizeof first), static_cast<ssize_t>(sizeof first));
        EXPECT_TRUE(Bytes(first, first + sizeof first) == Bytes(expected.begin(), expected.begin() + sizeof first));
        readSide.close();
        run.release();
        ChildResult leftEarly = run.process.finish();
        EXPECT_EQ(leftEarly.exitStatus, 1);
        EXPECT_EQ(leftEarly.err, failureLine(fifo, "partly written: writing failed after some bytes went in"));
        EXPECT_TRUE(isFifo(fifo));
        EXPECT_EQ(namesIn(dir.path()), left);
    }
}

// A block device or a socket is never written, with or without --force,
// and stays as it was.
TEST(CliOutputs, ABlockDeviceOrSocketIsRefusedAndLeftAsItWas) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(5, 3));
    const std::string socketPath = dir.file("socket");
    const std::string blockPath = dir.file("block");
    Descriptor socketFd;
    socketFd.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socketFd.fd, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(socketFd.fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
    std::string noBlockDevice;
    const bool haveBlock = makeNode(blockPath, S_IFBLK, LOOP_DEVICE, &noBlockDevice);

    struct Row {
        const char* what;
        std::string path;
        mode_t type;
    } rows[] = {{"a socket", socketPath, S_IFSOCK}, {"a block device", blockPath, S_IFBLK}};
    for (const Row& row : rows) {
        if (row.type == S_IFBLK && !haveBlock) continue;
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + ", " + describeForce(force));
            const ino_t before = statOf(row.path).st_ino;
            ChildResult r = cli(withForce({dir.file("in.bmp"), "-o", row.path}, force));
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_EQ(r.err, failureLine(row.path, "not written: a block device or socket"));
            const struct stat after = statOf(row.path);
            EXPECT_EQ(after.st_mode & S_IFMT, row.type);
            EXPECT_EQ(after.st_ino, before);
            if (row.type == S_IFBLK) {
                EXPECT_EQ(after.st_rdev, LOOP_DEVICE);
            }
        }
    }
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
    if (!haveBlock) GTEST_SKIP() << "the socket rows ran; the block device's did not: " << noBlockDevice;
}

// An input that is no regular file is refused at once, without waiting for
// a FIFO's writer, and unopened: opening a device may do something of its
// own (a watchdog arms, a tape rewinds). Nothing is written.
TEST(CliOutputs, AnInputThatIsNoRegularFileIsRefusedAtOnceUnopened) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.bmp").c_str(), 0600), 0);
    std::string noDevice;
    const bool haveDevice = makeNode(dir.file("device.bmp"), S_IFCHR, NULL_DEVICE, &noDevice);
    std::vector<std::string> inputs = {dir.file("fifo.bmp")};
    if (haveDevice) inputs.push_back(dir.file("device.bmp"));
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        OpenWatch watch;
        ASSERT_TRUE(watch.start(input));
        ChildResult r = cli({input, "-o", dir.file("out.bmp")});
        EXPECT_FALSE(r.timedOut) << "the tool waited for the input";
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, failureLine(input, "not a regular file"));
        EXPECT_EQ(watch.opens(), 0);
        EXPECT_FALSE(fileExists(dir.file("out.bmp")));
    }
    EXPECT_TRUE(isFifo(dir.file("fifo.bmp")));
    if (!haveDevice) GTEST_SKIP() << "the FIFO row ran; the device's did not: " << noDevice;
}

// SIGINT, SIGTERM or SIGHUP while the second picture of a batch is being
// written: the tool ends as killed by that signal, says nothing, leaves
// nothing of that picture (its named temporary, there while it was held, is
// removed) and the first picture, already in place, stays.
TEST(CliOutputs, AStopSignalEndsTheToolByItLeavingOnlyWhatWasInPlace) {
    TempDir src;
    writeBytes(src.file("a.bmp"), colourfulBmp24(7, 5));
    writeBytes(src.file("b.bmp"), colourfulBmp24(6, 4));
    const Bytes firstOutput = convertedAlone(src.file("a.bmp"));
    for (Temporaries kind : BOTH_TEMPORARIES) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(describe(kind)) + ", " + strsignal(signal));
            TempDir out;
            const size_t temporaries = kind == NAMED ? 1 : 0;
            HeldRun run;
            run.start({"-j", "1", src.file("a.bmp"), src.file("b.bmp"), "-d", out.path()}, settingsFor(kind));
            ASSERT_TRUE(run.waitForHold()) << "the first picture's writer never held";
            EXPECT_EQ(namesIn(out.path()).size(), temporaries);
            run.release();
            ASSERT_TRUE(run.waitForHold()) << "the second picture's writer never held";
            EXPECT_EQ(temporariesIn(out.path()).size(), temporaries);
            EXPECT_EQ(namesIn(out.path()).size(), 1 + temporaries);
            ASSERT_EQ(kill(run.process.pid(), signal), 0);
            ChildResult r = run.process.finish();
            EXPECT_EQ(r.signal, signal);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"a.bmp"});
            EXPECT_TRUE(readBytes(out.file("a.bmp")) == firstOutput);
        }
    }
}

// A tool started with SIGHUP ignored (as nohup starts it) keeps ignoring it:
// a SIGHUP while it writes changes nothing, and the picture is written.
TEST(CliOutputs, AStopSignalIgnoredAtStartStaysIgnored) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(7, 5));
    ChildLimits limits = settingsFor(UNNAMED);
    limits.ignoredSignals = {SIGHUP};
    HeldRun run;
    run.start({dir.file("in.bmp"), "-o", dir.file("out.bmp")}, limits);
    ASSERT_TRUE(run.waitForHold()) << "the writer never held";
    // So the SIGHUP below can do nothing, however soon the writer goes on.
    // A thread being started has every signal blocked for a moment (the C
    // library blocks them around its creation), so the test waits for a
    // moment when no thread blocks it. Under an emulator the process is the
    // emulator's, which keeps its own.
    if (!runsUnderEmulator()) {
        EXPECT_TRUE(waitUntil(run.process, [&] { return dropsOnSending(run.process.pid(), SIGHUP); }));
    }
    ASSERT_EQ(kill(run.process.pid(), SIGHUP), 0);
    run.release();
    ChildResult r = run.process.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(readBytes(dir.file("out.bmp")) == convertedAlone(dir.file("in.bmp")));
}

// The writer blocked in a write into a FIFO whose reader never reads does
// not keep the tool from ending on SIGTERM. The pipe is cut to two pages.
// The header's 54 bytes would leave the first page part empty, and the pipe
// would never report itself full; so the test first puts in what the
// header leaves of a page, the header fills that page, and the picture's
// first band, larger than a page, fills the second and waits inside its
// write: the pipe holds its full size then, and only then.
TEST(CliOutputs, AWriterBlockedInAStalledFifoDoesNotKeepTheToolFromStopping) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Descriptor readSide, fill;
    readSide.fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readSide.fd, 0);
    const int page = static_cast<int>(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(fcntl(readSide.fd, F_SETPIPE_SZ, 2 * page), 2 * page);
    const int pipeBytes = fcntl(readSide.fd, F_GETPIPE_SZ);
    ASSERT_EQ(pipeBytes, 2 * page);
    writeBytes(dir.file("in.bmp"), colourfulBmp24(200, 3 * page / 600 + 1));  // rows of 600 bytes
    fill.fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fill.fd, 0);
    const Bytes filling(static_cast<size_t>(page) - bmp::HEADERS_BYTES, 'f');
    ASSERT_EQ(write(fill.fd, filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));
    fill.close();

    ChildProcess child;
    child.start(CLI_PATH, {dir.file("in.bmp"), "-o", fifo}, settingsFor(UNNAMED));
    int held = 0;
    const bool full = waitUntil(child, [&] { return ioctl(readSide.fd, FIONREAD, &held) == 0 && held == pipeBytes; });
    ASSERT_TRUE(full) << "the pipe holds " << held << " of " << pipeBytes << " bytes";
    ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    ChildResult r = child.finish();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fifo", "in.bmp"}));
}

// Killed (SIGKILL) while it writes, the tool can remove nothing: an unnamed
// temporary vanishes with it, an old output stays. A named temporary is
// left, under a name of the documented form; a later run into the same
// folder is not blocked by it, never takes it for a picture and leaves it
// as it is.
TEST(CliOutputs, AKilledToolLeavesNoUnnamedTemporaryAndANamedOneThatBlocksNothing) {
    TempDir src;
    writeBytes(src.file("a.bmp"), colourfulBmp24(7, 5));
    writeBytes(src.file("b.bmp"), colourfulBmp24(6, 4));
    const Bytes old = {'o', 'l', 'd'};
    for (bool force : {false, true}) {
        SCOPED_TRACE(std::string("unnamed temporary, ") + describeForce(force));
        TempDir out;
        if (force) writeBytes(out.file("a.bmp"), old);
        const std::vector<std::string> before = namesIn(out.path());
        HeldRun run;
        run.start(withForce({src.file("a.bmp"), "-o", out.file("a.bmp")}, force), settingsFor(UNNAMED));
        ASSERT_TRUE(run.waitForHold()) << "the writer never held";
        EXPECT_EQ(namesIn(out.path()), before);
        ASSERT_EQ(kill(run.process.pid(), SIGKILL), 0);
        EXPECT_EQ(run.process.finish().signal, SIGKILL);
        EXPECT_EQ(namesIn(out.path()), before);
        if (force) {
            EXPECT_TRUE(readBytes(out.file("a.bmp")) == old);
        }
        run.release();
    }

    SCOPED_TRACE("named temporary");
    TempDir out;
    HeldRun run;
    run.start({src.file("a.bmp"), "-o", out.file("a.bmp")}, settingsFor(NAMED));
    ASSERT_TRUE(run.waitForHold()) << "the writer never held";
    ASSERT_EQ(kill(run.process.pid(), SIGKILL), 0);
    EXPECT_EQ(run.process.finish().signal, SIGKILL);
    run.release();
    const std::vector<std::string> left = namesIn(out.path());
    ASSERT_EQ(left.size(), 1u);
    const std::string temporary = left[0];
    EXPECT_TRUE(isTemporaryName(temporary)) << temporary;
    const Bytes leftBytes = readBytes(out.file(temporary));
    const ino_t leftInode = statOf(out.file(temporary)).st_ino;

    ChildResult later = cli({src.file("a.bmp"), src.file("b.bmp"), "-d", out.path()}, settingsFor(NAMED));
    EXPECT_EQ(later.exitStatus, 0) << later.err;
    EXPECT_EQ(later.err, totalsLine(2, 0));
    EXPECT_EQ(namesIn(out.path()), sorted({"a.bmp", "b.bmp", temporary}));
    EXPECT_TRUE(readBytes(out.file("a.bmp")) == convertedAlone(src.file("a.bmp")));
    EXPECT_TRUE(readBytes(out.file("b.bmp")) == convertedAlone(src.file("b.bmp")));
    EXPECT_TRUE(readBytes(out.file(temporary)) == leftBytes);
    EXPECT_EQ(statOf(out.file(temporary)).st_ino, leftInode);
}

// Files named as the temporaries of older versions were (~tv0 to ~tv999)
// fill the output folder: an output is written all the same, new or over
// an old one, and they keep their bytes.
TEST(CliOutputs, OldStyleTemporaryNamesBlockNothingAndStayUntouched) {
    TempDir src, out;
    writeBytes(src.file("in.bmp"), colourfulBmp24(7, 5));
    const Bytes expected = convertedAlone(src.file("in.bmp"));
    std::vector<std::string> oldStyle;
    for (int i = 0; i < 1000; ++i) {
        oldStyle.push_back("~tv" + std::to_string(i));
        writeBytes(out.file(oldStyle.back()), Bytes(oldStyle.back().begin(), oldStyle.back().end()));
    }
    for (Temporaries kind : BOTH_TEMPORARIES) {
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(describe(kind)) + ", " + describeForce(force));
            const std::string output = kind == NAMED ? "named.bmp" : "unnamed.bmp";
            if (force) writeBytes(out.file(output), {'o', 'l', 'd'});
            ChildResult r = cli(withForce({src.file("in.bmp"), "-o", out.file(output)}, force), settingsFor(kind));
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_TRUE(readBytes(out.file(output)) == expected);
            fs::remove(out.file(output));
            EXPECT_EQ(namesIn(out.path()), sorted(oldStyle));
        }
    }
    for (const std::string& name : oldStyle) EXPECT_TRUE(readBytes(out.file(name)) == Bytes(name.begin(), name.end()));
}

// Two workers, one on a picture of 6.75 MB, the other on small ones, the
// last of them named as older versions named their first temporary: every
// output holds its own input's picture. (Older versions wrote the large
// picture through ~tv0, which the small one named so replaced meanwhile
// and then became the large picture's output.)
TEST(CliOutputs, ABatchWithAnInputNamedLikeATemporaryWritesEachOutputWithItsOwnPicture) {
    TempDir src;
    writeBytes(src.file("big.bmp"), colourfulBmp24(1500, 1500));
    const char* const small[] = {"s1.bmp", "s2.bmp", "s3.bmp", "~tv0"};
    for (int i = 0; i < 4; ++i) writeBytes(src.file(small[i]), colourfulBmp24(3 + i, 2 + i));
    std::vector<std::string> names = {"big.bmp"};
    names.insert(names.end(), std::begin(small), std::end(small));
    std::vector<Bytes> expected;
    for (const std::string& name : names) expected.push_back(convertedAlone(src.file(name)));
    for (Temporaries kind : BOTH_TEMPORARIES) {
        SCOPED_TRACE(describe(kind));
        TempDir out;
        std::vector<std::string> args = {"-j", "2"};
        for (const std::string& name : names) args.push_back(src.file(name));
        args.insert(args.end(), {"-d", out.path()});
        ChildResult r = cli(args, settingsFor(kind));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(namesIn(out.path()), sorted(names));
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(fileExists(out.file(names[i])) && readBytes(out.file(names[i])) == expected[i]) << names[i];
    }
}

// Without --force, a file put at the output while the picture is written
// is kept with its bytes, and that output fails as one that already
// existed; no temporary is left.
TEST(CliOutputs, AFileThatAppearsAtTheOutputMeanwhileIsKeptWithoutForce) {
    TempDir src;
    writeBytes(src.file("in.bmp"), colourfulBmp24(7, 5));
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (Temporaries kind : BOTH_TEMPORARIES) {
        SCOPED_TRACE(describe(kind));
        TempDir out;
        HeldRun run;
        run.start({src.file("in.bmp"), "-o", out.file("out.bmp")}, settingsFor(kind));
        ASSERT_TRUE(run.waitForHold()) << "the writer never held";
        writeBytes(out.file("out.bmp"), theirs);
        run.release();
        ChildResult r = run.process.finish();
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, failureLine(out.file("out.bmp"), "already exists (use --force to replace it)"));
        EXPECT_TRUE(readBytes(out.file("out.bmp")) == theirs);
        EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"out.bmp"});
    }
}

// With --force the new file takes the permission bits of the file it
// replaces, set-user and set-group bits included, and its owner and group
// (other owners need root). A user who cannot give it the old owner gets
// it as their own, without the set-user and set-group bits. A new output
// gets 0666 less the umask.
TEST(CliOutputs, AReplacedOutputKeepsItsPermissionsAndOwnerAndANewOneFollowsTheUmask) {
    TempDir src;
    writeBytes(src.file("in.bmp"), colourfulBmp24(7, 5));
    const Bytes expected = convertedAlone(src.file("in.bmp"));
    const bool root = geteuid() == 0;
    const uid_t me = geteuid(), other = 1234, nobody = 65534;
    const gid_t myGroup = getegid(), otherGroup = 5678, noGroup = 65534;
    struct Row {
        const char* what;
        bool existing;
        mode_t mode;  // of the existing file, or the umask
        uid_t owner;
        gid_t group;
        bool byNobody;  // the tool runs as user and group 65534, not as the test
        mode_t expectedMode;
    } rows[] = {
        {"mode 600 of another owner and group", true, 0600, other, otherGroup, false, 0600},
        {"set-user-ID, owned by the test", true, 04755, me, myGroup, false, 04755},
        {"set-group-ID of another owner and group", true, 02750, other, otherGroup, false, 02750},
        {"mode 664 of the test", true, 0664, me, myGroup, false, 0664},
        {"set-user-ID and set-group-ID of another owner, replaced by a user", true, 06777, other, otherGroup, true,
         0777},
        {"a new output under umask 027", false, 027, me, myGroup, false, 0640},
        {"a new output under umask 077", false, 077, me, myGroup, false, 0600},
    };
    // The tool and the preloaded library as another user runs them: copies
    // where that user may reach them, as the build tree may lie in a folder
    // that only its owner may enter.
    TempDir reachable;
    const std::string reachableCli = reachable.file("tonvale-cli");
    const std::string reachablePreload = reachable.file(fs::path(TONVALE_NO_UNNAMED_FILES_PRELOAD).filename().string());
    fs::copy_file(CLI_PATH, reachableCli);
    fs::copy_file(TONVALE_NO_UNNAMED_FILES_PRELOAD, reachablePreload);
    // Whatever umask built them, nobody may run the copies.
    const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(reachableCli, runnable);
    fs::permissions(reachablePreload, runnable);
    bool skipped = false;
    for (Temporaries kind : BOTH_TEMPORARIES) {
        for (const Row& row : rows) {
            if ((row.owner != me || row.group != myGroup || row.byNobody) && !root) {
                skipped = true;
                continue;
            }
            SCOPED_TRACE(std::string(describe(kind)) + ", " + row.what);
            TempDir out;
            const std::string output = out.file("out.bmp");
            ChildLimits limits = settingsFor(kind);
            limits.umask = row.existing ? 027 : static_cast<int>(row.mode);
            if (row.byNobody) {
                if (kind == NAMED) limits.environment = preloading({reachablePreload});
                limits.userId = static_cast<int>(nobody);
                limits.groupId = static_cast<int>(noGroup);
                fs::permissions(out.path(), fs::perms::all);
            }
            if (row.existing) {
                writeBytes(output, {'o', 'l', 'd'});
                ASSERT_EQ(chown(output.c_str(), row.owner, row.group), 0);
                ASSERT_EQ(chmod(output.c_str(), row.mode), 0);
            }
            ChildResult r = runChild(row.byNobody ? reachableCli : CLI_PATH,
                                     withForce({src.file("in.bmp"), "-o", output}, row.existing), limits);
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_TRUE(readBytes(output) == expected);
            const struct stat info = statOf(output);
            EXPECT_EQ(info.st_mode & 07777, row.expectedMode) << std::oct << (info.st_mode & 07777);
            EXPECT_EQ(info.st_uid, row.byNobody ? nobody : row.owner);
            EXPECT_EQ(info.st_gid, row.byNobody ? noGroup : row.group);
        }
    }
    if (skipped) GTEST_SKIP() << "the rows of other owners and users need root";
}

// Before a named temporary takes the output's name, it must still be the
// file the tool wrote: a file renamed onto its name meanwhile is neither
// moved nor removed, and the output fails, an old one kept.
TEST(CliOutputs, AFileThatTookTheTemporarysNameIsLeftAndTheOutputFails) {
    TempDir src;
    writeBytes(src.file("in.bmp"), colourfulBmp24(7, 5));
    const Bytes old = {'o', 'l', 'd'}, other = {'o', 't', 'h', 'e', 'r'};
    for (bool force : {false, true}) {
        SCOPED_TRACE(describeForce(force));
        TempDir out;
        const std::string output = out.file("out.bmp");
        if (force) writeBytes(output, old);
        HeldRun run;
        run.start(withForce({src.file("in.bmp"), "-o", output}, force), settingsFor(NAMED));
        ASSERT_TRUE(run.waitForHold()) << "the writer never held";
        const std::vector<std::string> temporaries = temporariesIn(out.path());
        ASSERT_EQ(temporaries.size(), 1u);
        const std::string temporary = out.file(temporaries[0]);
        writeBytes(out.file("other"), other);
        const ino_t otherInode = statOf(out.file("other")).st_ino;
        ASSERT_EQ(rename(out.file("other").c_str(), temporary.c_str()), 0);
        run.release();
        ChildResult r = run.process.finish();
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, failureLine(output, "not written: another file took its temporary file's name"));
        EXPECT_EQ(fileExists(output), force);
        if (force) {
            EXPECT_TRUE(readBytes(output) == old);
        }
        EXPECT_TRUE(readBytes(temporary) == other);
        EXPECT_EQ(statOf(temporary).st_ino, otherInode);
        EXPECT_EQ(namesIn(out.path()).size(), force ? 2u : 1u);
    }
}

// The output's folder and a temporary's 13-byte name must fit the 259 bytes
// of a path, whether or not the temporary will need its name: a folder of
// 246 bytes (its separator included) leaves room, one of 247 does not, while
// the output's own path fits either way.
TEST(CliOutputs, AnOutputWhoseFolderLeavesNoRoomForATemporaryNameIsRefused) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(5, 3));
    for (size_t folderBytes : {246u, 247u}) {
        const std::string folder = dir.file(std::string(folderBytes - 2 - dir.path().size(), 'f'));
        ASSERT_EQ(folder.size() + 1, folderBytes);
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string output = folder + "/x.bmp";
        ASSERT_LE(output.size(), 259u);
        for (Temporaries kind : BOTH_TEMPORARIES) {
            SCOPED_TRACE(std::to_string(folderBytes) + "-byte folder, " + describe(kind));
            ChildResult r = cli({dir.file("in.bmp"), "-o", output}, settingsFor(kind));
            if (folderBytes == 246) {
                EXPECT_EQ(r.exitStatus, 0) << r.err;
                EXPECT_EQ(namesIn(folder), std::vector<std::string>{"x.bmp"});
            } else {
                EXPECT_EQ(r.exitStatus, 1);
                EXPECT_EQ(r.err, failureLine(output, "path too long for its temporary: its folder leaves no room "
                                                     "for a 13-byte name in 259 bytes"));
                EXPECT_TRUE(fs::is_empty(folder));
            }
            fs::remove(output);
        }
    }
}

// Each row: an output written with or without --force, through either kind
// of temporary. The calls that give names and flush folders, logged in
// order by a preloaded library (call_log_preload.cpp): the output's own
// name comes last of the names, and its folder is flushed after it, so
// that a completed output survives a power loss.
TEST(CliOutputs, TheFolderIsFlushedAfterTheOutputTakesItsName) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), colourfulBmp24(5, 3));
    const std::string output = dir.file("out.bmp");
    for (Temporaries kind : BOTH_TEMPORARIES) {
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(describe(kind)) + ", " + describeForce(force));
            if (force) writeBytes(output, {'o', 'l', 'd'});
            const std::string log = dir.file("calls.log");
            ChildLimits limits = settingsFor(kind);
            std::vector<std::string> libraries = {TONVALE_CALL_LOG_PRELOAD};
            if (kind == NAMED) libraries.push_back(TONVALE_NO_UNNAMED_FILES_PRELOAD);
            limits.environment = preloading(libraries);
            limits.environment.push_back("CALL_LOG=" + log);
            ChildResult r = cli(withForce({dir.file("in.bmp"), "-o", output}, force), limits);
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            const std::vector<std::string> lines = linesIn(log);
            fs::remove(log);
            fs::remove(output);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2], "name " + output);
            EXPECT_EQ(lines.back(), "flush-folder " + fs::canonical(dir.path()).string());
        }
    }
}
