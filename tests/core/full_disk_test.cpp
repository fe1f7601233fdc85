// Saving onto a really full file system. The test command mounts two tmpfs
// volumes of 16 KiB (one for each build, see scripts/ctest-under-wine) and
// names their folder in TONVALE_TINY_VOLUMES. A save that runs out of space
// must fail, keep the old file as it was and leave no temporary file behind.
// Without the volumes (a run by hand, not as root) the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string tinyVolume() {
    const char* volumes = getenv("TONVALE_TINY_VOLUMES");
    if (!volumes) return "";
#ifdef _WIN32
    return std::string("Z:") + volumes + "/win32";  // Wine shows the Linux root as Z:
#else
    return std::string(volumes) + "/native";
#endif
}

}  // namespace

TEST(FullDisk, ASaveThatRunsOutOfSpaceKeepsTheOldFile) {
    const std::string volume = tinyVolume();
    if (volume.empty()) GTEST_SKIP() << "TONVALE_TINY_VOLUMES is not set (scripts/test sets it as root)";
    for (const std::string& name : folderNames(volume)) fs::remove(fs::path(volume) / name);

    const std::string target = (fs::path(volume) / "picture.bmp").string();
    const Bytes old = colourfulBmp24(8, 8);
    writeBytes(target, old);

    TempDir dir;
    const std::string source = dir.file("big.bmp");
    writeBytes(source, colourfulBmp24(100, 100));  // 30 KB of rows: more than the volume holds
    DibImage image;
    ASSERT_EQ(image.load(source.c_str()), IMG_OK);
    EXPECT_EQ(image.save(target.c_str()), IMG_FILE_ERROR);
    image.release();

    EXPECT_EQ(readBytes(target), old);
    EXPECT_EQ(folderNames(volume), std::vector<std::string>{"picture.bmp"});

    // A picture that fits replaces the same file.
    writeBytes(source, colourfulBmp24(10, 10));
    ASSERT_EQ(image.load(source.c_str()), IMG_OK);
    EXPECT_EQ(image.save(target.c_str()), IMG_OK);
    EXPECT_EQ(readBytes(target).size(), 54u + 10u * 32u + 4u);
    EXPECT_EQ(folderNames(volume), std::vector<std::string>{"picture.bmp"});
    image.release();
}
