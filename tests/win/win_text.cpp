/*
 * Converts test strings between encodings and reads texts and class names of windows. The
 * conversions call Windows twice, first for the length and then to fill a buffer of that size; the
 * readers use fixed buffers, so longer texts are cut.
 */
#include "win/win_text.h"

#include <vector>

std::string cp932(const char* utf8Text) {
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Text, -1, nullptr, 0);
    std::vector<wchar_t> buffer(wide);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Text, -1, buffer.data(), wide);
    int bytes = WideCharToMultiByte(932, 0, buffer.data(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(932, 0, buffer.data(), -1, &out[0], bytes, nullptr, nullptr);
    // With length -1 the count includes the ending zero, dropped here: "abc" comes back as 4 bytes
    // and leaves 3.
    out.resize(bytes - 1);
    return out;
}

std::string utf8(const wchar_t* text, int length) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (length == 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr);
    return out;
}

std::string windowText(HWND window) {
    char buffer[1024] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

std::string itemText(HWND dialog, int id) {
    char buffer[1024] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

std::string className(HWND window) {
    char buffer[256] = {};
    GetClassNameA(window, buffer, sizeof buffer);
    return buffer;
}
