// Files are opened and replaced without sharing: a file that another
// process holds open without sharing can be neither read nor replaced, and
// the failed save leaves it as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

// Holds path open with no sharing from a second process, as another
// program would; ends it when destroyed.
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path) : info{} {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string commandLine = std::string("\"") + self + "\" --hold-open \"" + path + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ready = CreateEventA(nullptr, TRUE, FALSE, "TonvaleTestHoldOpen");
        if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info))
            WaitForSingleObject(ready, 30000);
    }
    ~LockingProcess() {
        if (info.hProcess) {
            TerminateProcess(info.hProcess, 0);
            WaitForSingleObject(info.hProcess, 30000);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
        CloseHandle(ready);
    }
    bool started() const { return info.hProcess != nullptr; }

private:
    PROCESS_INFORMATION info;
    HANDLE ready;
};

}  // namespace

TEST(FileSharing, AFileHeldOpenWithoutSharingCannotBeReadOrReplaced) {
    TempDir dir;
    const std::string path = dir.file("held.bmp");
    const Bytes original = colourfulBmp24(4, 3);
    writeBytes(path, original);
    DibImage image;
    {
        LockingProcess holder(path);
        ASSERT_TRUE(holder.started());
        EXPECT_EQ(image.load(path.c_str()), IMG_FILE_ERROR);

        const std::string other = dir.file("other.bmp");
        writeBytes(other, colourfulBmp24(2, 2));
        ASSERT_EQ(image.load(other.c_str()), IMG_OK);
        EXPECT_EQ(image.save(path.c_str()), IMG_FILE_ERROR);
    }
    EXPECT_EQ(readBytes(path), original);
    // Nothing but the two pictures is left in the folder.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(dir.file("*").c_str(), &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(files, 2);
    image.release();
}

// The second process: open the file without sharing, signal, wait to be ended.
int holdOpenIfAsked(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--hold-open") return -1;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, "TonvaleTestHoldOpen");
    if (file == INVALID_HANDLE_VALUE || !ready) return 1;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}
