// The win/draw/loss model of UCI_ShowWDL: per mille that sum to 1000, a win
// chance that grows with the score, the two sides mirrored, and the output
// lines carrying a triple after every score only when the option is on.
#include "frontend/wdl_model.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/run_engine.h"

TEST(WdlModel, TriplesSumTo1000GrowWithTheScoreAndMirror) {
  for (int material : {0, 10, 30, 50, 78}) {
    WdlTriple last = model_wdl(-3000, material);
    for (int score = -3000; score <= 3000; score += 25) {
      const WdlTriple t = model_wdl(score, material), mirror = model_wdl(-score, material);
      EXPECT_EQ(t.win + t.draw + t.loss, 1000) << score << " " << material;
      EXPECT_GE(t.draw, 0);
      EXPECT_GE(t.win, last.win) << score << " " << material;
      EXPECT_LE(t.loss, last.loss) << score << " " << material;
      EXPECT_EQ(t.win, mirror.loss) << score << " " << material;
      last = t;
    }
    EXPECT_GT(model_wdl(0, material).draw, model_wdl(0, material).win) << material;
    EXPECT_GE(model_wdl(3000, material).win, 990) << material;
  }
}

TEST(WdlModel, EveryScoreOfALineCarriesATripleWhenAsked) {
  const std::string go = "position startpos moves e2e4\ngo depth 6\nisready\n";
  const std::string on = run_engine({}, "uci\nsetoption name UCI_ShowWDL value true\n" + go).out;
  const std::string off = run_engine({}, "uci\n" + go).out;
  const std::regex score_line(
      "^info score (cp|mate) -?[0-9]+ (wdl ([0-9]+) ([0-9]+) ([0-9]+) )?depth ");
  int with = 0, without = 0;
  for (const std::string& l : split_lines(on)) {
    std::smatch m;
    if (!std::regex_search(l, m, score_line)) continue;
    ASSERT_TRUE(m[2].matched) << l;
    EXPECT_EQ(std::stoi(m[3]) + std::stoi(m[4]) + std::stoi(m[5]), 1000) << l;
    ++with;
  }
  for (const std::string& l : split_lines(off)) {
    EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;
    if (l.rfind("info score ", 0) == 0) ++without;
  }
  EXPECT_GT(with, 0);
  EXPECT_EQ(with, without);
}
