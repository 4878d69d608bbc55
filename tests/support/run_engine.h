// Runs the zentrik executable as a child process for whole-program tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct EngineRun {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int exit_code = -1;
};

// Runs zentrik with `args`, feeding `input` on standard input (then closing
// it), and waits for it to exit. Without arguments, a UCI session, the input
// goes as an interface sends it: line by line, and after a "go" that ends by
// itself (neither "infinite" nor "ponder") the next line only once its
// "bestmove" came, since a "go" or "position" that arrives while a search
// runs is ignored.
EngineRun run_engine(const std::vector<std::string>& args, const std::string& input);

// Runs a shell pipeline whose output feeds zentrik's standard input, for
// timed input such as "(printf 'go infinite\n'; sleep 0.3; printf 'stop\n')".
EngineRun run_engine_fed_by(const std::string& feeder, const std::vector<std::string>& args = {});

// A zentrik child process driven line by line over pipes, for answers whose
// timing matters.
class EngineProcess {
 public:
  // Starts zentrik without arguments; its standard error goes to `err_path`
  // when one is given.
  explicit EngineProcess(const std::string& err_path = "");
  ~EngineProcess();  // closes its input and waits for it to end
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes the text as it stands (line feeds included) in one write.
  void send(const std::string& text);
  // The lines read until one begins with `prefix` (included); the last line
  // is not the awaited one when `timeout_ms` passed or the output ended.
  std::vector<std::string> read_until(const std::string& prefix, int timeout_ms);
  // Reads as read_until does, for a wait whose lines the test does not look
  // at: whether the awaited line came, as `arrived` says it.
  ::testing::AssertionResult wait_for(const std::string& prefix, int timeout_ms);
  // Closes the engine's input: the end of input, as when the interface goes.
  void close_input();
  // Closes the engine's input and waits (some seconds at most) for it to
  // end: its exit code, -1 when it was ended by a signal or had to be killed.
  int finish();

 private:
  int pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  std::string pending_;
};

// Whether the lines read_until returned end with the awaited one, a line
// that begins with `prefix`: for ASSERT_TRUE or EXPECT_TRUE, whose failure
// then names the line that came last.
::testing::AssertionResult arrived(const std::vector<std::string>& lines,
                                   const std::string& prefix);

// The lines of a text, without their line feeds.
std::vector<std::string> split_lines(const std::string& text);

// The lines that begin with `prefix`.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::string& prefix);

// Path of a file under tests/data, and a fresh temporary file path.
std::string test_data(const std::string& name);
std::string temp_path(const std::string& stem);
