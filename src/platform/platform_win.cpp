// Windows platform layer: the system tick counter, memory for large tables
// and the raw read of the standard input handle.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/line_reader.h"
#include "platform/platform.h"

uint32_t tick_count() {
  // Milliseconds since boot, wrapping after 49.7 days; the search clock
  // works with differences of 32-bit ticks, which survive the wrap.
  return uint32_t(GetTickCount());
}

uint32_t precise_tick_count() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return int64_t(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const int64_t c = now.QuadPart;
  return uint32_t(c / frequency * 1000 + c % frequency * 1000 / frequency);
}

namespace {

// Large pages need the lock-memory privilege, held by few accounts and
// enabled here when held. The token calls live in advapi32, looked up at run
// time so that the executable keeps importing from KERNEL32 alone.
bool enable_lock_memory_privilege() {
  using OpenToken = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
  using LookupValue = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
  using AdjustPrivileges =
      BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD);
  const HMODULE advapi = LoadLibraryA("advapi32.dll");
  if (advapi == nullptr) return false;
  const auto open_token = reinterpret_cast<OpenToken>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "OpenProcessToken")));
  const auto lookup = reinterpret_cast<LookupValue>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "LookupPrivilegeValueA")));
  const auto adjust = reinterpret_cast<AdjustPrivileges>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "AdjustTokenPrivileges")));
  bool enabled = false;
  HANDLE token = nullptr;
  if (open_token && lookup && adjust &&
      open_token(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Success with ERROR_NOT_ALL_ASSIGNED means the privilege is not held.
    if (lookup(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
        adjust(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS)
      enabled = true;
    CloseHandle(token);
  }
  FreeLibrary(advapi);
  return enabled;
}

}  // namespace

void* allocate_large(size_t bytes) {
  if (bytes == 0) return nullptr;
  static const bool large_pages = enable_lock_memory_privilege();
  const SIZE_T large = large_pages ? GetLargePageMinimum() : 0;
  if (large != 0) {
    const SIZE_T rounded = (bytes + large - 1) / large * large;
    if (void* p = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                               PAGE_READWRITE))
      return p;
  }
  // Ordinary pages: committed zero-filled, each one backed at its first touch.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Large pages are resident from the start; ordinary ones are left to come in
// at their first touch.
void prefault_large(void*, size_t) {}
void finish_prefault() {}

void free_large(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

namespace {

// The C run-time writes "\r\n" for every "\n" on a text-mode stream. GUIs
// accept either, but the engine's lines must be byte-for-byte those of the
// Linux build, so standard output and standard error are switched to binary
// before main runs. Report files opened by the test modes stay text files.
const bool binary_output = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

int read_standard_input(char* buf, int size) {
  // ReadFile on the standard handle rather than the run-time's _read: no
  // "\r\n" translation and no Ctrl-Z end-of-file rule, as with read(2). A
  // console returns one typed line per call, a pipe whatever is waiting. A
  // pipe whose writer has gone fails with ERROR_BROKEN_PIPE; a file at its
  // end succeeds with 0 bytes. Both end the input.
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD n = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !ReadFile(in, buf, DWORD(size), &n, nullptr))
    return 0;
  return int(n);
}

#endif  // _WIN32
