// Saving onto a really full file system: a tmpfs of a few kilobytes mounted
// for the test. The save must fail, keep the old file as it was and leave no
// temporary file behind. Mounting needs root (as in CI); elsewhere the test
// is skipped and says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class TinyVolume {
public:
    explicit TinyVolume(const std::string& folder) : path(folder) {
        fs::create_directory(path);
        mounted = mount("tonvale-test", path.c_str(), "tmpfs", 0, "size=16k") == 0;
        error = mounted ? 0 : errno;
    }
    ~TinyVolume() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    bool mounted;
    int error;
};

}  // namespace

TEST(FullDisk, ASaveThatRunsOutOfSpaceKeepsTheOldFile) {
    TempDir dir;
    TinyVolume volume(dir.file("tiny"));
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(volume.error);

    const std::string target = volume.path + "/picture.bmp";
    const Bytes old = colourfulBmp24(8, 8);
    writeBytes(target, old);

    const std::string source = dir.file("big.bmp");
    writeBytes(source, colourfulBmp24(100, 100));  // 30 KB of rows: more than the volume holds
    DibImage image;
    ASSERT_EQ(image.load(source.c_str()), IMG_OK);
    EXPECT_EQ(image.save(target.c_str()), IMG_FILE_ERROR);
    image.release();

    EXPECT_EQ(readBytes(target), old);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(volume.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"picture.bmp"});

    // A picture that fits is saved over the same file.
    writeBytes(source, colourfulBmp24(10, 10));
    ASSERT_EQ(image.load(source.c_str()), IMG_OK);
    EXPECT_EQ(image.save(target.c_str()), IMG_OK);
    EXPECT_EQ(readBytes(target).size(), 54u + 10u * 32u + 4u);
    image.release();
}
