// Starts a Windows program with its standard input on a Windows anonymous
// pipe, as a GUI does, and copies this relay's own standard input into it.
// Under wine, standard input inherited from a Linux shell is a Unix pipe;
// the relay gives the engine the kind of pipe it meets on Windows. Closing the relay's input closes the pipe, so the
// engine sees its writer go. Standard output and error are passed through;
// the relay's exit code is the child's.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: windows_pipe_relay PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE child_input = nullptr, feed = nullptr;
  if (!CreatePipe(&child_input, &feed, &inheritable, 0)) return 3;
  SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);  // or the child would hold its own writer

  std::string command;
  for (int i = 1; i < argc; ++i) command += std::string(i > 1 ? " \"" : "\"") + argv[i] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    std::fprintf(stderr, "windows_pipe_relay: cannot start %s (error %lu)\n", argv[1],
                 GetLastError());
    return 4;
  }
  CloseHandle(child_input);

  char buffer[4096];
  DWORD got = 0, written = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
    if (!WriteFile(feed, buffer, got, &written, nullptr)) break;  // the child has ended
  CloseHandle(feed);

  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  return int(code);
}
