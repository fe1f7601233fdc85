// Texts of real windows and the conversion of readable test strings into
// the code page 932 bytes that the ANSI functions use.
#pragma once

#include <windows.h>

#include <string>

// The code page 932 bytes of a UTF-8 text (the tests write Japanese as u8"").
std::string cp932(const char* utf8);
// The UTF-8 form of UTF-16 text, for comparing resource strings.
std::string utf8(const wchar_t* text, int length);

std::string windowText(HWND window);
std::string itemText(HWND dialog, int id);
std::string className(HWND window);
