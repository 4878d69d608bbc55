#include "support/run_engine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

EngineRun run_shell(const std::string& command) {
  const std::string out_path = temp_path("stdout");
  const std::string err_path = temp_path("stderr");
  const std::string full =
      "(" + command + ") >" + shell_quote(out_path) + " 2>" + shell_quote(err_path);
  EngineRun run;
  const int status = std::system(full.c_str());
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

std::string command_line(const std::vector<std::string>& args) {
  std::string cmd = shell_quote(ZENTRIK_EXE);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  return cmd;
}

}  // namespace

EngineRun run_engine(const std::vector<std::string>& args, const std::string& input) {
  const std::string in_path = temp_path("stdin");
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  EngineRun run = run_shell(command_line(args) + " <" + shell_quote(in_path));
  std::remove(in_path.c_str());
  return run;
}

EngineRun run_engine_fed_by(const std::string& feeder, const std::vector<std::string>& args) {
  return run_shell("(" + feeder + ") | " + command_line(args));
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

std::string test_data(const std::string& name) {
  return std::string(ZENTRIK_TEST_DATA) + "/" + name;
}

std::string temp_path(const std::string& stem) {
  static int counter = 0;
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/zentrik_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
         "_" + stem;
}
