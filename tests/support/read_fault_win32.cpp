// Windows side of the read fault (read_fault.h): the slot of kernel32's
// ReadFile in the import table of the test program's own module, which the
// core is linked into, points at faultyReadFile while a fault is armed.
// Other modules (the C runtime's DLL) keep calling ReadFile directly.
#include "support/read_fault.h"

#include <windows.h>

#include <cstring>

namespace {

typedef BOOL(WINAPI* ReadFileFunction)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

struct ArmedFault {
    ReadFaultKind kind;
    uint64_t at;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    bool struck;
};

ArmedFault armed = {READ_FAULT_NONE, 0, 0, 0, 0, false};
ReadFileFunction realReadFile = nullptr;

// The import slot of name from dll in the main module, or null.
void** findImportSlot(const char* dll, const char* name) {
    uint8_t* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (const IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        const DWORD namesAt = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Puts function in slot; false when the page cannot be made writable.
bool replaceSlot(void** slot, void* function) {
    DWORD was = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was)) return false;
    *slot = function;
    DWORD unused = 0;
    VirtualProtect(slot, sizeof *slot, was, &unused);
    return true;
}

bool readsArmedFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    return armed.kind != READ_FAULT_NONE && GetFileInformationByHandle(file, &info) &&
           info.dwVolumeSerialNumber == armed.volume && info.nFileIndexHigh == armed.indexHigh &&
           info.nFileIndexLow == armed.indexLow;
}

// Where a read starts: the offset OVERLAPPED names, else the file pointer.
uint64_t readOffset(HANDLE file, const OVERLAPPED* overlapped) {
    if (overlapped) return (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
    LARGE_INTEGER zero = {}, at = {};
    SetFilePointerEx(file, zero, &at, FILE_CURRENT);
    return static_cast<uint64_t>(at.QuadPart);
}

// The real ReadFile at the real end of the file, which answers a read there
// as the system does: TRUE with no bytes, or with OVERLAPPED on a
// synchronous handle FALSE and ERROR_HANDLE_EOF.
BOOL readAtRealEnd(HANDLE file, LPVOID dest, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    if (!overlapped) {
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        return realReadFile(file, dest, count, got, nullptr);
    }
    OVERLAPPED atEnd = *overlapped;
    atEnd.Offset = static_cast<DWORD>(size.QuadPart);
    atEnd.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    const BOOL read = realReadFile(file, dest, count, got, &atEnd);
    overlapped->Internal = atEnd.Internal;
    overlapped->InternalHigh = atEnd.InternalHigh;
    return read;
}

BOOL WINAPI faultyReadFile(HANDLE file, LPVOID dest, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
    if (!readsArmedFile(file)) return realReadFile(file, dest, count, got, overlapped);
    const uint64_t offset = readOffset(file, overlapped);
    if (offset + count <= armed.at) return realReadFile(file, dest, count, got, overlapped);
    armed.struck = true;
    if (offset < armed.at) return realReadFile(file, dest, static_cast<DWORD>(armed.at - offset), got, overlapped);
    if (armed.kind == READ_FAULT_CUT) return readAtRealEnd(file, dest, count, got, overlapped);
    if (got) *got = 0;
    SetLastError(ERROR_CRC);
    return FALSE;
}

// The slot, found once; the real function is what it held then.
void** readFileSlot() {
    static void** slot = nullptr;
    if (!slot) {
        slot = findImportSlot("kernel32.dll", "ReadFile");
        if (slot) realReadFile = reinterpret_cast<ReadFileFunction>(*slot);
    }
    return slot;
}

}  // namespace

bool armReadFault(const std::string& path, ReadFaultKind kind, uint64_t at) {
    void** slot = readFileSlot();
    if (!slot) return false;
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool found = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!found) return false;
    armed = {kind, at, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, false};
    return replaceSlot(slot, reinterpret_cast<void*>(faultyReadFile));
}

bool readFaultStruck() { return armed.struck; }

void disarmReadFault() {
    void** slot = readFileSlot();
    if (slot) replaceSlot(slot, reinterpret_cast<void*>(realReadFile));
    armed = {READ_FAULT_NONE, 0, 0, 0, 0, false};
}
