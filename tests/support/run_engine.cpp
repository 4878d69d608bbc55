/*
 * Runs the engine either through the shell, with its streams redirected to temporary files, or as
 * a forked child driven over two pipes. A run with arguments or a feeder takes the shell path; one
 * with neither takes the pipes, where the next line can be held back until a search has answered.
 * Both paths gather output, standard error and exit code into one EngineRun and remove their
 * temporary files. On the pipes the order is send, read, close the input, drain the output, then
 * reap the child.
 */
#include "support/run_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Within single quotes the shell expands nothing, so only a quote needs care: it ends the string,
// adds an escaped quote and reopens it. it's becomes 'it'\''s'.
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
  // The parentheses make both redirections cover a whole pipeline and not just its last command.
  const std::string full =
      "(" + command + ") >" + shell_quote(out_path) + " 2>" + shell_quote(err_path);
  EngineRun run;
  const int status = std::system(full.c_str());
  // A pipeline reports the status of its last command, so with a feeder this is the engine's code.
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

EngineRun run_engine_in_turn(const std::string& input);

}  // namespace

EngineRun run_engine(const std::vector<std::string>& args, const std::string& input) {
  if (args.empty()) return run_engine_in_turn(input);
  const std::string in_path = temp_path("stdin");
  {
    // The inner block closes the file, and so flushes it, before the shell opens it.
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

namespace {

EngineRun run_engine_in_turn(const std::string& input) {
  constexpr int ANSWER_TIMEOUT_MS = 120000;
  EngineRun run;
  const std::string err_path = temp_path("stderr");
  EngineProcess engine(err_path);
  auto keep = [&](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) run.out += l + "\n";
  };
  std::istringstream lines(input);
  for (std::string line; std::getline(lines, line);) {
    engine.send(line + "\n");
    // "go depth 5" waits for its answer; "go infinite" does not, since the "stop" that ends it may
    // be a later line of this same input.
    const bool waits = line.rfind("go", 0) == 0 && line.find("infinite") == std::string::npos &&
                       line.find("ponder") == std::string::npos;
    if (waits) keep(engine.read_until("bestmove", ANSWER_TIMEOUT_MS));
  }
  engine.close_input();
  keep(engine.read_until("\n", ANSWER_TIMEOUT_MS));  // no line matches: up to the end of output
  // Reaped only once the output is drained, because a child blocked on a full pipe could not exit.
  run.exit_code = engine.finish();
  run.err = slurp(err_path);
  std::remove(err_path.c_str());
  return run;
}

}  // namespace

EngineProcess::EngineProcess(const std::string& err_path) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    if (!err_path.empty()) {
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
    }
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // The child must drop its copy of the write end in[1], or its own input would never end.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl(ZENTRIK_EXE, ZENTRIK_EXE, static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    _exit(127);
  }
  // While the parent held out[1], reading would never reach the end of output.
  close(in[0]);
  close(out[1]);
  to_engine_ = in[1];
  from_engine_ = out[0];
  signal(SIGPIPE, SIG_IGN);  // an engine that has ended must not end the test
}

EngineProcess::~EngineProcess() {
  finish();
  if (from_engine_ >= 0) close(from_engine_);
}

void EngineProcess::close_input() {
  if (to_engine_ >= 0) close(to_engine_);
  to_engine_ = -1;
}

int EngineProcess::finish() {
  close_input();
  if (pid_ <= 0) return -1;
  // The end of input ends the engine; a hung one is not waited for long.
  int status = 0;
  pid_t done = 0;
  // Up to 500 waits of 10 ms, about 5 seconds; waitpid gives 0 while the child still runs.
  for (int i = 0; i < 500 && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i) usleep(10000);
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    status = -1;
  }
  // Forgetting the pid lets the destructor call this again without signalling or reaping another
  // process; a second call returns -1.
  pid_ = -1;
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EngineProcess::send(const std::string& text) {
  if (to_engine_ >= 0 && write(to_engine_, text.data(), text.size()) < 0) {
    close(to_engine_);
    to_engine_ = -1;
  }
}

// The deadline covers the whole call, not each read. Lines after the match stay in pending_ for
// the next call, as does an unfinished line.
std::vector<std::string> EngineProcess::read_until(const std::string& prefix, int timeout_ms) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Buffered lines go first, since one read can bring several: "info\nbestmove e2e4\nx" returns
    // two lines and keeps "x".
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      lines.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      if (lines.back().rfind(prefix, 0) == 0) return lines;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd ready{from_engine_, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, int(left)) <= 0) return lines;
    char buffer[4096];
    const ssize_t n = read(from_engine_, buffer, sizeof buffer);
    if (n <= 0) return lines;
    pending_.append(buffer, size_t(n));
  }
}

::testing::AssertionResult EngineProcess::wait_for(const std::string& prefix, int timeout_ms) {
  return arrived(read_until(prefix, timeout_ms), prefix);
}

::testing::AssertionResult arrived(const std::vector<std::string>& lines,
                                   const std::string& prefix) {
  // Checking the last line is enough, because read_until stops at the first match.
  if (!lines.empty() && lines.back().rfind(prefix, 0) == 0) return ::testing::AssertionSuccess();
  ::testing::AssertionResult missing = ::testing::AssertionFailure();
  missing << "no line beginning with \"" << prefix << "\" came; ";
  if (lines.empty()) return missing << "nothing was read";
  return missing << "the last of " << lines.size() << " lines read: \"" << lines.back() << "\"";
}

// A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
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

// The process id separates test processes running at once, the counter the calls within one. Only
// a name is made, not the file.
std::string temp_path(const std::string& stem) {
  static int counter = 0;
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/zentrik_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
         "_" + stem;
}
