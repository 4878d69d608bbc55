// The manual page (docs/zentrik.6) against the executable: every option the
// "uci" handshake declares has its entry with the declared type, default
// and range, and every mode "--help" lists has its entry, so that the page
// cannot fall behind the options table or the test modes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_engine.h"

namespace {

// The page's lines with roff's escaped hyphens read as the hyphens they print.
std::vector<std::string> manual_lines() {
  std::ifstream in(ZENTRIK_MANUAL_PAGE);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.erase(at, 1);
  return split_lines(page);
}

// Each option entry of the page (".TP", ".B Name", then the line that says
// its type, default and range), by name.
std::map<std::string, std::string> manual_options(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> entries;
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i] == ".TP" && lines[i + 1].rfind(".B ", 0) == 0)
      entries[lines[i + 1].substr(3)] = lines[i + 2];
  return entries;
}

// "option name Hash type spin default 64 min 1 max 8192" as the page
// writes it: "spin, default 64, min 1, max 8192."
struct Declared {
  std::string name, type, manual_form;
};

Declared read_declaration(const std::string& line) {
  const size_t name_at = std::string("option name ").size();
  const size_t type_at = line.find(" type ");
  Declared d;
  d.name = line.substr(name_at, type_at - name_at);
  std::istringstream words(line.substr(type_at + 6));
  words >> d.type;
  d.manual_form = d.type;
  for (std::string word; words >> word;) {
    const bool keyword = word == "default" || word == "min" || word == "max" || word == "var";
    d.manual_form += (keyword ? ", " : " ") + word;
  }
  d.manual_form += ".";
  return d;
}

TEST(ManualPage, NamesEveryOptionOfTheHandshake) {
  const std::map<std::string, std::string> entries = manual_options(manual_lines());
  const EngineRun run = run_engine({}, "uci\nquit\n");
  const std::vector<std::string> declared = lines_starting(split_lines(run.out), "option name ");
  ASSERT_GE(declared.size(), 10u) << run.out;
  for (const std::string& line : declared) {
    const Declared d = read_declaration(line);
    const auto entry = entries.find(d.name);
    if (entry == entries.end()) {
      ADD_FAILURE() << "no entry for " << d.name << " in " << ZENTRIK_MANUAL_PAGE;
      continue;
    }
    if (d.type == "string") {
      // A string's default may name a file of the build (the network's),
      // which the page writes as a pattern: the type is what must agree.
      EXPECT_EQ(entry->second.rfind("string, default ", 0), 0u) << entry->second;
    } else {
      EXPECT_EQ(entry->second, d.manual_form) << line;
    }
  }
}

TEST(ManualPage, NamesEveryTestMode) {
  std::string page;
  for (const std::string& line : manual_lines()) page += line + "\n";
  const EngineRun help = run_engine({"--help"}, "");
  const std::vector<std::string> modes = lines_starting(split_lines(help.out), "  zentrik ");
  ASSERT_GE(modes.size(), 8u) << help.out;
  for (const std::string& line : modes) {
    std::istringstream words(line);
    std::string program, mode;
    words >> program >> mode;
    EXPECT_NE(page.find("\\fBzentrik " + mode + "\\fR"), std::string::npos) << mode;
  }
}

}  // namespace
