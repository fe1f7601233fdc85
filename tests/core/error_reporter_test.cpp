/*
 * Checks which text the reporter gives for a result code, byte for byte in code page 932, and pins
 * the numbers behind the codes. The expected texts are written as escapes, so they do not depend
 * on the encoding of the source. One table pairs codes with texts, and a single loop runs the
 * reporter over it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_reporter.h"
#include "common/result_codes.h"

namespace {

// Texts in code page 932, each beside the text it encodes.
const char NO_INPUT_PATH[] =  // 入力画像ﾌｧｲﾙﾊﾟｽの取得に失敗しました
    "\x93\xfc\x97\xcd\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\xca\xdf\xbd\x82\xcc\x8e\xe6\x93\xbe\x82\xc9"
    "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
const char OPEN_FAILED[] =  // 画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました
    "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xcc\xb5\xb0\xcc\xdf\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd";
const char NO_IMAGE[] =  // 画像が読み込まれていません
    "\x89\xe6\x91\x9c\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82"
    "\xb9\x82\xf1";
const char PATH_FAILED[] =  // ﾌｧｲﾙﾊﾟｽの取得に失敗しました
    "\xcc\xa7\xb2\xd9\xca\xdf\xbd\x82\xcc\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd";
const char UNKNOWN[] =  // 原因不明のｴﾗｰです
    "\x8c\xb4\x88\xf6\x95\x73\x96\xbe\x82\xcc\xb4\xd7\xb0\x82\xc5\x82\xb7";

struct MessageCase {
    int code;
    const char* text;
};

// Both file-dialogue failures share one text. The image codes listed here, RC_DONE, and numbers
// that are no code at all get the text for an unknown cause.
const MessageCase CASES[] = {
    {RC_NO_INPUT_PATH, NO_INPUT_PATH}, {RC_OPEN_IMAGE_FAILED, OPEN_FAILED},
    {RC_NO_IMAGE, NO_IMAGE},           {FC_OPEN_FAILED, PATH_FAILED},
    {FC_SAVE_FAILED, PATH_FAILED},     {IMG_FILE_ERROR, UNKNOWN},
    {IMG_NO_DATA, UNKNOWN},            {IMG_DAMAGED, UNKNOWN},
    {IMG_BAD_HEADER, UNKNOWN},         {IMG_BAD_COMPRESSION, UNKNOWN},
    {IMG_BAD_MASKS, UNKNOWN},
    {0, UNKNOWN},                      {-1, UNKNOWN},
    {RC_DONE, UNKNOWN},
};

}  // namespace

TEST(ErrorReporter, MapsEveryCodeToItsTableText) {
    for (const MessageCase& c : CASES) {
        char out[ErrorReporter::MESSAGE_BYTES];
        // Filled with a non-zero byte first, so that a missing terminator or an unfilled tail
        // shows up.
        memset(out, 'x', sizeof out);
        errorReporter.messageFor(c.code, out);
        EXPECT_EQ(std::string(out), std::string(c.text)) << "code " << c.code;
        // The rest of the buffer is zero-filled.
        for (size_t i = strlen(c.text); i < sizeof out; ++i) ASSERT_EQ(out[i], 0) << "code " << c.code;
    }
}

TEST(ErrorReporter, CodeValuesAreTheFixedOnes) {
    const int values[] = {RC_DONE,        RC_CANCELLED,  RC_NO_INPUT_PATH, RC_OPEN_IMAGE_FAILED,
                          RC_NO_IMAGE,    FC_OK,         FC_CANCELLED,     FC_OPEN_FAILED,
                          FC_SAVE_FAILED, IMG_OK,        IMG_FILE_ERROR,   IMG_NOT_BMP,
                          IMG_BAD_DEPTH,  IMG_NO_DATA,   IMG_DAMAGED,      IMG_NO_MEMORY,
                          IMG_BAD_HEADER, IMG_BAD_COMPRESSION, IMG_BAD_MASKS,
                          IMG_TOO_WIDE, IMG_READ_FAILED, IMG_FILE_CHANGED};
    const int expected[] = {1000, 1001, 2001, 2002, 2003, 3000, 3001, 3002, 3003, 5000,
                            5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009,
                            5010, 5011, 5012};
    // The two lists are matched by position and the bound comes from the first, so a new code
    // needs its number at the same place in the second.
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) EXPECT_EQ(values[i], expected[i]);
}
