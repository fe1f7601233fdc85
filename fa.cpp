/*
 * Looks up one path with GetFileAttributesA, then with FindFirstFileA, and prints the attributes
 * from each.
 */
#include <windows.h>
#include <cstdio>
int main(int c,char**v){SetLastError(0);DWORD a=GetFileAttributesA(v[1]);printf("attrs=0x%lx err=%lu\n",a,GetLastError());
WIN32_FIND_DATAA fd;HANDLE f=FindFirstFileA(v[1],&fd);printf("FindFirstFile=%s attrs=0x%lx err=%lu\n",f==INVALID_HANDLE_VALUE?"fail":"ok",f==INVALID_HANDLE_VALUE?0:fd.dwFileAttributes,GetLastError());}
