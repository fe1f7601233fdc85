#include "common/error_reporter.h"

#include <cstring>

#include "common/result_codes.h"

ErrorReporter errorReporter;

namespace {

// The texts are stored as code page 932 bytes, the program's ANSI code page;
// each line shows the text it encodes.
struct MessageRow {
    int code;
    const char* text;
};

// ﾌｧｲﾙﾊﾟｽの取得に失敗しました (both file dialogs)
const char FILE_PATH_FAILED[] =
    "\xcc\xa7\xb2\xd9\xca\xdf\xbd\x82\xcc\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd";

const MessageRow MESSAGES[] = {
    // 入力画像ﾌｧｲﾙﾊﾟｽの取得に失敗しました
    {RC_NO_INPUT_PATH,
     "\x93\xfc\x97\xcd\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\xca\xdf\xbd\x82\xcc\x8e\xe6\x93\xbe"
     "\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd"},
    // 画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました
    {RC_OPEN_IMAGE_FAILED,
     "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xcc\xb5\xb0\xcc\xdf\xdd\x82\xc9\x8e\xb8\x94\x73"
     "\x82\xb5\x82\xdc\x82\xb5\x82\xbd"},
    // 画像が読み込まれていません
    {RC_NO_IMAGE,
     "\x89\xe6\x91\x9c\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc"
     "\x82\xb9\x82\xf1"},
    {FC_OPEN_FAILED, FILE_PATH_FAILED},
    {FC_SAVE_FAILED, FILE_PATH_FAILED},
};

// 原因不明のｴﾗｰです
const char UNKNOWN_ERROR[] = "\x8c\xb4\x88\xf6\x95\x73\x96\xbe\x82\xcc\xb4\xd7\xb0\x82\xc5\x82\xb7";

const char* findMessage(int code) {
    for (const MessageRow& row : MESSAGES) {
        if (row.code == code) return row.text;
    }
    return UNKNOWN_ERROR;
}

}  // namespace

void ErrorReporter::messageFor(int code, char* out) const {
    strncpy(out, findMessage(code), MESSAGE_BYTES);
}
