// The calls by which a run reaches its files and the random generator: the
// steps' reads, writes and closes of their streams and the system layer's
// calls to the system. They all go through this one table, which each
// system's file fills with the real calls (systeme_posix.cpp and its
// systeme_linux.cpp or systeme_page.cpp, systeme_windows.cpp) and which a test build changes before the run begins:
// the fault injector (tests/pannes.cpp) puts its own in place of each, to
// fail them in turn and to note them in its journal, on every system.
//
// The interruption handler's removal of the temporary (unlink, DeleteFileA)
// goes through it too: whatever stands there must be async-signal-safe.
// Not in it: the console's writes, the signals, and the looks that change
// nothing and whose failure no branch handles (isatty and the like).
#ifndef APPELS_H
#define APPELS_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <aclapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/random.h>
#include <sys/xattr.h>
#endif
#endif

// Each entry holds its call's own name and, until a test build changes it,
// the call itself.
struct Appels {
    // The steps' own, on the input and the temporary, on every system.
    std::size_t (*fread)(void*, std::size_t, std::size_t, std::FILE*) = std::fread;
    int (*ferror)(std::FILE*) = std::ferror;
    std::size_t (*fwrite)(const void*, std::size_t, std::size_t, std::FILE*) = std::fwrite;
    int (*fflush)(std::FILE*) = std::fflush;
    int (*fclose)(std::FILE*) = std::fclose;
    int (*remove)(const char*) = std::remove;
#ifdef _WIN32
    int (*fstat64)(int, struct _stat64*) = ::_fstat64;
    DWORD(WINAPI* GetSecurityInfo)
    (HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
     PSECURITY_DESCRIPTOR*) = ::GetSecurityInfo;
    DWORD(WINAPI* SetSecurityInfo)
    (HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) = ::SetSecurityInfo;
    errno_t (*rand_s)(unsigned int*) = ::rand_s; // _CRT_RAND_S, set by the build, declares it
    BOOL(WINAPI* OpenProcessToken)(HANDLE, DWORD, PHANDLE) = ::OpenProcessToken;
    BOOL(WINAPI* GetTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD) = ::GetTokenInformation;
    HANDLE(WINAPI* CreateFileA)
    (LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) = ::CreateFileA;
    int (*open_osfhandle)(intptr_t, int) = ::_open_osfhandle;
    std::FILE* (*fdopen)(int, const char*) = ::_fdopen;
    int (*dup)(int) = ::_dup;
    int (*commit)(int) = ::_commit;
    int (*close)(int) = ::_close;
    BOOL(WINAPI* MoveFileExA)(LPCSTR, LPCSTR, DWORD) = ::MoveFileExA;
    BOOL(WINAPI* DeleteFileA)(LPCSTR) = ::DeleteFileA;
#else
    int (*open)(const char*, int, ...) = ::open;
    int (*openat)(int, const char*, int, ...) = ::openat;
    std::FILE* (*fdopen)(int, const char*) = ::fdopen;
    int (*fileno)(std::FILE*) = ::fileno;
    int (*close)(int) = ::close;
    int (*dup)(int) = ::dup;
    int (*stat)(const char*, struct stat*) = ::stat;
    int (*fstat)(int, struct stat*) = ::fstat;
    int (*fstatat)(int, const char*, struct stat*, int) = ::fstatat;
    int (*lstat)(const char*, struct stat*) = ::lstat;
    ssize_t (*readlinkat)(int, const char*, char*, std::size_t) = ::readlinkat;
    int (*fchmod)(int, mode_t) = ::fchmod;
    int (*fchown)(int, uid_t, gid_t) = ::fchown;
    int (*fsync)(int) = ::fsync;
    int (*rename)(const char*, const char*) = std::rename;
    int (*link)(const char*, const char*) = ::link;
    int (*unlink)(const char*) = ::unlink;
    DIR* (*opendir)(const char*) = ::opendir;
    dirent* (*readdir)(DIR*) = ::readdir;
    int (*closedir)(DIR*) = ::closedir;
#ifdef __linux__
    int (*fdatasync)(int) = ::fdatasync;
    int (*renameat2)(int, const char*, int, const char*, unsigned) = ::renameat2;
    ssize_t (*getrandom)(void*, std::size_t, unsigned) = ::getrandom;
    ssize_t (*fgetxattr)(int, const char*, void*, std::size_t) = ::fgetxattr;
    int (*fsetxattr)(int, const char*, const void*, std::size_t, int) = ::fsetxattr;
    int (*fremovexattr)(int, const char*) = ::fremovexattr;
#else
    int (*getentropy)(void*, std::size_t) = ::getentropy;
#endif
#if !defined(__linux__) && defined(F_FULLFSYNC)
    int (*fcntl)(int, int, ...) = ::fcntl;
#endif
#endif
};

// One for the run, made before anything runs (its entries are constants).
extern Appels appels;

#endif
