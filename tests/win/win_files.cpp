/*
 * Reads and writes whole files and reports failure by an empty result or by false. writeHollowBmp
 * has writeWin put down the headers, then reopens the file to move its end; savedForm works on
 * bytes in memory alone.
 */
#include "win/win_files.h"

#include <windows.h>

#include "image/dib_image.h"

Bytes readWin(const std::string& path) {
    Bytes bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    // Keeps just the bytes really read; a failed read leaves got at 0 and so gives an empty
    // result.
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

bool writeWin(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty input needs no write: CREATE_ALWAYS has already emptied the file, and written stays 0,
    // equal to the size.
    const bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool writeHollowBmp(const std::string& path, int32_t width, int32_t height, uint16_t bits,
                    const Bytes& palette) {
    const Bytes head = bmpFile(width, height, bits, palette, {});
    if (!writeWin(path, head)) return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    // Multiplied in 64 bits: 40000 x 40000 at 24 bits is 120000 * 40000 = 4,800,000,000 bytes,
    // more than 32 bits hold.
    end.QuadPart = static_cast<LONGLONG>(head.size()) +
                   static_cast<LONGLONG>(dibStride(width, bits)) * static_cast<uint32_t>(height);
    const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    // CloseHandle stands first so that it runs even when ok is false.
    return CloseHandle(file) && ok;
}

Bytes savedForm(const Bytes& file) {
    Bytes saved = file;
    // A 3 x 2 picture at 24 bits is 54 + 24 = 78 bytes long, so 82 is stored.
    putLe32(saved, 2, static_cast<uint32_t>(file.size() + 4));
    saved.insert(saved.end(), 4, 0);
    return saved;
}
