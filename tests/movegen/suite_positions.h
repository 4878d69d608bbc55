// The positions of the shared perft suites, for tests that walk them.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct SuiteCase {
  std::string fen;
  std::vector<uint64_t> expected;  // expected[k]: move paths of length k + 1
};

// Reads "<FEN>;D1 <count>;D2 <count>..." lines from tests/data/<name>.
inline std::vector<SuiteCase> suite_cases(const std::string& name) {
  std::vector<SuiteCase> cases;
  std::ifstream in(std::string(ZENTRIK_TEST_DATA) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    SuiteCase c;
    std::string entry;
    std::getline(fields, c.fen, ';');
    while (std::getline(fields, entry, ';')) c.expected.push_back(std::stoull(entry.substr(3)));
    cases.push_back(c);
  }
  return cases;
}
