// Files are opened and replaced without sharing: a file that another
// process holds open without sharing can be neither read nor replaced, and
// the failed save leaves it as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "win/locking_process.h"

TEST(FileSharing, AFileHeldOpenWithoutSharingCannotBeReadOrReplaced) {
    TempDir dir;
    const std::string path = dir.file("held.bmp");
    const Bytes original = colourfulBmp24(4, 3);
    writeBytes(path, original);
    DibImage image;
    {
        LockingProcess holder(path);
        ASSERT_TRUE(holder.holding());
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
