#pragma once

// Runs the real binary in a scratch directory through the shell, for what only a real process
// shows: descriptors, signals, file size limits, other processes in the same folder.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_directory.h"

inline std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

/// The tool and its arguments as a shell command.
inline std::string toolCommand(const std::vector<std::string> &args) {
  std::string command = shellQuoted(SC_TOOL_PATH);
  for (const std::string &arg : args)
    command += " " + shellQuoted(arg);
  return command;
}

struct ToolResult {
  int exitStatus = -1;
  std::string console; ///< standard output
  std::string errors;  ///< standard error
  double seconds = 0;
};

/// Runs shell text in the directory and collects its standard output, standard error and status
/// (through console.txt, errors.txt and status.txt, removed again).
inline ToolResult runShell(const ScratchDirectory &dir, const std::string &command) {
  // Both console streams go through pipes, which no file size limit touches.
  const std::string script = "cd " + shellQuoted(dir.path().string()) + " && { { " + command +
                             "; echo $? >status.txt; } </dev/null 2>&1 1>&3 | cat >errors.txt; }"
                             " 3>&1 | cat >console.txt";
  const auto started = std::chrono::steady_clock::now();
  const int raw = std::system(script.c_str());
  ToolResult result;
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (raw != -1 && WIFEXITED(raw)) {
    const std::string status = dir.read("status.txt");
    if (!status.empty()) result.exitStatus = std::atoi(status.c_str());
  }
  result.console = dir.read("console.txt");
  result.errors = dir.read("errors.txt");
  std::error_code ignored;
  for (const char *name : {"status.txt", "console.txt", "errors.txt"})
    std::filesystem::remove(dir / name, ignored);
  return result;
}

/// Runs build/sc61860dis in the directory with the given arguments.
inline ToolResult runBinary(const ScratchDirectory &dir, const std::vector<std::string> &args) {
  return runShell(dir, toolCommand(args));
}

/// Names in the directory, sorted.
inline std::vector<std::string> directoryNames(const ScratchDirectory &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// An SC61860 routine (LIP, LIA, LIB, LIDP, STD, CALL, INCA, CPIA, JRNZM, RTN, a subroutine
/// and "HELLO") repeated to the wanted size, so that outputs both fit a write block and not.
inline std::string program(std::size_t size) {
  static const unsigned char routine[] = {
      0x12, 0x10, 0x02, 0x41, 0x03, 0x00, 0x10, 0x40, 0x17, 0x52, 0x78, 0x40, 0x13, 0x42, 0x67,
      0x5B, 0x29, 0x08, 0x37, 0x2C, 0x02, 0x4D, 0x37, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x00};
  std::string bytes;
  while (bytes.size() < size)
    bytes.push_back(static_cast<char>(routine[bytes.size() % sizeof routine]));
  return bytes;
}
