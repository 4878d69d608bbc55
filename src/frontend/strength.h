// The limited strength (UCI_LimitStrength): how many nodes a search at a
// UCI_Elo may count, and the varied choice of its answer among the root
// lines within a margin of the best, drawn from a random source seeded per
// game.
#pragma once

#include "frontend/engine.h"

// The option UCI_Seed: 0 seeds each game from the clock, any other value
// fixes the random source, so that the same commands give the same game.
constexpr int32_t MAX_UCI_SEED = 2147483647;

// The nodes a search at this UCI_Elo may count.
int32_t strength_node_budget(int32_t elo);
// The centipawns below the best score within which a limited search picks
// its answer at random.
int32_t strength_margin(int32_t elo);
// The root lines a limited search picks its answer from.
int32_t strength_lines(int32_t elo);

// Seeds the random source from UCI_Seed, or from the clock when it is 0.
void seed_strength_choice(Engine& engine);
// A game starts ("ucinewgame", or UCI_Seed set): the random source is
// seeded again, and at a limited strength with a fixed seed the tables are
// cleared as by Clear Hash (once the search ends when one runs, `idle`
// false), so that the same commands replay the same game in this process
// too. Input thread.
void start_strength_game(Engine& engine, bool idle);

// At "go", before the search starts: the root lines it searches (MultiPV,
// or at a limited strength at least as many as the choice picks from), and
// at a limited strength the margin and the random number of its choice.
void prepare_answer_choice(Engine& engine);

// Search thread: keeps the root lines just reported for the choice.
void keep_reported_lines(Engine& engine, const RootLine* lines, int count, uint32_t nodes,
                         int32_t elapsed);

// Search thread, under the output lock: at a limited strength, replaces the
// search's answer with one of the kept lines within the margin, at random,
// and shows that line last; without, or when the answer is not the first
// kept line (no iteration completed), leaves it as it is.
void choose_limited_answer(Engine& engine, Move& best, Move& ponder);
