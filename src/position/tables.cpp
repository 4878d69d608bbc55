/*
 * Computes the lookup data behind sliding and stepping attacks, position hashing and piece-square
 * sums. Masks, rays and line lookups are constant expressions, while the attack sets, line kinds
 * and hash keys are filled at run time by init_static_tables, which has to run before anything
 * reads them. A sliding attack is found by multiplying the empty squares of a line's mask into a
 * 6-bit index; init_line_attacks stores each result under the same formula that line_attack later
 * reads it with, so mask, multiplier and shift must change together. line_lookups already holds
 * addresses into line_attacks before that table has its contents.
 */
#include "position/tables.h"

#include <array>

// Index 64, the value ep_square takes when there is none, gives "-", so such a square can be
// printed without a special case.
const char* const square_names[65] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2",
    "f2", "g2", "h2", "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4",
    "c4", "d4", "e4", "f4", "g4", "h4", "a5", "b5", "c5", "d5", "e5", "f5", "g5",
    "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6", "a7", "b7", "c7", "d7",
    "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8", "-"};

namespace {

// File and rank steps of the two rays of each line: rank, file,
// anti-diagonal (up towards the a-file), diagonal (up towards the h-file).
constexpr int ray_steps[4][2][2] = {
    {{1, 0}, {-1, 0}}, {{0, 1}, {0, -1}}, {{-1, 1}, {1, -1}}, {{1, 1}, {-1, -1}}};

// The squares of the ray from sq (without it) in the direction `step`, with
// or without its last square, the one on the board's edge.
constexpr Bitboard ray(int sq, const int (&step)[2], bool with_edge) {
  Bitboard squares = 0;
  // File and rank are stepped separately, so a ray ends at the board's side instead of running on
  // into the next rank.
  for (int f = file_of(sq) + step[0], r = rank_of(sq) + step[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
       f += step[0], r += step[1]) {
    // A square is the edge when one more step would leave the board. From a1 along the rank, h1 is
    // dropped and b1 to g1 remain: a piece on h1 cannot shorten the slider's reach, and leaving it
    // out keeps a mask to at most 6 squares, or 64 subsets.
    const bool edge = f + step[0] < 0 || f + step[0] >= 8 || r + step[1] < 0 || r + step[1] >= 8;
    if (with_edge || !edge) squares |= square_bb(f + 8 * r);
  }
  return squares;
}

// Both rays of every line through every square.
constexpr std::array<std::array<Bitboard, 4>, 64> build_lines(bool with_edges) {
  // The zero start matters because both rays of a line are merged in with |=.
  std::array<std::array<Bitboard, 4>, 64> lines{};
  for (int sq = 0; sq < 64; ++sq)
    for (int line = 0; line < 4; ++line)
      for (const auto& step : ray_steps[line]) lines[sq][line] |= ray(sq, step, with_edges);
  return lines;
}
constexpr std::array<std::array<Bitboard, 4>, 64> build_line_masks() { return build_lines(false); }

// The folded 32-bit multiply bit scan: the table is defined by placing each
// square at the index its single-square board computes.
constexpr uint32_t folded_index(Bitboard b) {
  // Sets the lowest occupied bit and all bits below it, so higher pieces have no influence on the
  // result.
  const Bitboard x = b ^ (b - 1);
  // Squares 0 to 31 leave the high half zero; from 32 on the low half is all ones and the XOR
  // inverts the high half. The 64 squares therefore give 64 different folded values.
  const uint32_t folded = uint32_t(x) ^ uint32_t(x >> 32);
  // The top six bits of the product are the index. Square 63 folds to 0 and lands at index 0;
  // square 30 folds to 0x7FFFFFFF, whose product is 0x07D6E531, giving index 1.
  return (folded * 0x78291ACFu) >> 26;
}

constexpr std::array<int, 64> build_bit_scan_table() {
  std::array<int, 64> table{};
  // Because the table is filled through folded_index itself, the lookup inverts it as long as no
  // two squares share an index.
  for (int sq = 0; sq < 64; ++sq) table[folded_index(square_bb(sq))] = sq;
  return table;
}

constexpr auto bit_scan_table = build_bit_scan_table();
// Pins eight entries at build time, so a changed multiplier, fold or shift that moves them stops
// the compilation.
static_assert(bit_scan_table[0] == 63 && bit_scan_table[1] == 30 && bit_scan_table[2] == 3 &&
              bit_scan_table[3] == 32 && bit_scan_table[4] == 59 && bit_scan_table[5] == 14 &&
              bit_scan_table[6] == 11 && bit_scan_table[7] == 33);

constexpr std::array<std::array<std::array<int32_t, 64>, 7>, 2> build_piece_square() {
  // Kind 0 is skipped by the loop and keeps the zeros set here.
  std::array<std::array<std::array<int32_t, 64>, 7>, 2> table{};
  for (int kind = 1; kind <= 6; ++kind) {
    for (int row = 0; row < 8; ++row) {
      for (int file = 0; file < 8; ++file) {
        // The source rows run from rank 8 down to rank 1, while squares count up from a1. Row 0,
        // file 0 is thus square 56 (a8) for white, and 56 ^ 56 = 0 (a1) for black, the same file
        // with the ranks mirrored.
        const int sq = (7 - row) * 8 + file;
        table[WHITE][kind][sq] = white_piece_square[kind][row * 8 + file];
        table[BLACK][kind][sq ^ 56] = white_piece_square[kind][row * 8 + file];
      }
    }
  }
  return table;
}

}  // namespace

const std::array<std::array<Bitboard, 4>, 64> line_mask = build_line_masks();
const std::array<std::array<Bitboard, 4>, 64> line_rays = build_lines(true);
const std::array<std::array<std::array<int32_t, 64>, 7>, 2> piece_square = build_piece_square();

// Found by trying sparse random candidates against every subset of each
// mask (tools/find_line_multipliers.py).
constexpr Bitboard line_multiplier[64][4] = {
    {0xca073afa0c6bc402ull, 0x2f8c80c02190e818ull, 0xc70d190306550577ull,
     0xdc10a006058a05b3ull},  // a1
    {0x08a4020005200948ull, 0x2522401920100450ull, 0x0890000001000206ull,
     0x1021220400208000ull},  // b1
    {0x4101040804042080ull, 0x1002d02004080102ull, 0x0084000102000900ull,
     0x4e04922082001100ull},  // c1
    {0x9208100840400000ull, 0x1028820814013004ull, 0x0128048021302006ull,
     0x0c01083608140022ull},  // d1
    {0x0904000000110000ull, 0x0000810044221800ull, 0x0001221000070440ull,
     0x0002441001200000ull},  // e1
    {0x4982010030404000ull, 0x2006240201008741ull, 0x0000886030022061ull,
     0x0053802000508880ull},  // f1
    {0x0210000014000800ull, 0x0005001082420020ull, 0x0182031c41040240ull,
     0x0000080440043400ull},  // g1
    {0x2203422808810000ull, 0x0000810040082034ull, 0x0404210050100820ull,
     0x0208e00101020028ull},  // h1
    {0x840208200102010cull, 0x08044084a0088000ull, 0x80040a0020820021ull,
     0x0000420404404200ull},  // a2
    {0x0284200002000240ull, 0x9500c01002082009ull, 0x0800020004601081ull,
     0x0020301000490220ull},  // b2
    {0x0028203000010080ull, 0x010004702201200eull, 0x0300d00800100000ull,
     0x1480021049010020ull},  // c2
    {0x4002244400300004ull, 0x0102102d0a080490ull, 0x0600022408080800ull,
     0x204c080029006100ull},  // d2
    {0xa804122000048002ull, 0x04800040a2040800ull, 0xc6000c0a5c040000ull,
     0x0002020140440002ull},  // e2
    {0x0302680005026002ull, 0x20000300c0240600ull, 0x0446040082400001ull,
     0x0000943260020205ull},  // f2
    {0x3402004480005020ull, 0x0000010440128a20ull, 0x81800408808f1000ull,
     0x8000104080080001ull},  // g2
    {0x8020800010c50600ull, 0x2200400810602520ull, 0x2040090100500424ull,
     0x0040048118340011ull},  // h2
    {0x1880020000000008ull, 0x1080020810044000ull, 0xc002210101206020ull,
     0x1212029010210821ull},  // a3
    {0x400020a000104101ull, 0x9010022044400962ull, 0x00070050010c1000ull,
     0x0140080801850401ull},  // b3
    {0x0c008410200c8018ull, 0x2301210802211000ull, 0x09008cb020000501ull,
     0x4048810104010010ull},  // c3
    {0x0003410822401087ull, 0x0242088401009084ull, 0x0001000802080080ull,
     0x0011001404002240ull},  // d3
    {0x00108a0000800000ull, 0x0202000104883040ull, 0x0000a084c22a0002ull,
     0x1008240024800206ull},  // e3
    {0x000002020a000000ull, 0x0624022480418224ull, 0x0000810402110420ull,
     0x0012940a10082026ull},  // f3
    {0x410e104008000200ull, 0x0080840054920020ull, 0x4051010080480204ull,
     0x01a0820800000000ull},  // g3
    {0x0008020014023080ull, 0x010b021028408008ull, 0x00220a5110420200ull,
     0x8104810200400010ull},  // h3
    {0x0400200200050600ull, 0x2004a00040102800ull, 0x8041c04104001288ull,
     0x0000000410600e42ull},  // a4
    {0x403c000418808040ull, 0x0140223409044200ull, 0x612a102040500000ull,
     0x1020054844448506ull},  // b4
    {0x2103001200404004ull, 0x000a506060014820ull, 0x0183100329820000ull,
     0x0c00025c08a80081ull},  // c4
    {0x08c3008201600074ull, 0x6002011008009041ull, 0x1004a20810840161ull,
     0x004023021440e100ull},  // d4
    {0x0010010221000008ull, 0xc002004000888404ull, 0xa2c0190008a04800ull,
     0x01040100220030a0ull},  // e4
    {0x0002000220101240ull, 0x8244010080220161ull, 0x0400081008080201ull,
     0x02080040402a0050ull},  // f4
    {0x2810024200003000ull, 0x0801008000104210ull, 0x0020001000291090ull,
     0x0018410021008002ull},  // g4
    {0x0000200200480040ull, 0x0000200810110052ull, 0x010048804010a084ull,
     0x8008409094000004ull},  // h4
    {0x0001400020800081ull, 0x2041a28020041014ull, 0x0414062690020200ull,
     0x4b00000000081844ull},  // a5
    {0x011c104020e01000ull, 0x0102084014102001ull, 0x0100480440000480ull,
     0x4008012060942800ull},  // b5
    {0x2006000041010084ull, 0x9018010400100200ull, 0x02048080c2922840ull,
     0x84008004000828c0ull},  // c5
    {0x2008440002000400ull, 0x002c03222c080090ull, 0x102200a480082000ull,
     0x001b023200020204ull},  // d5
    {0x004002160a020000ull, 0x6416840810e14888ull, 0x801041240e025000ull,
     0x8022280128008089ull},  // e5
    {0x2206508041012000ull, 0x4000841241804060ull, 0x0050000422105000ull,
     0x0008020080201004ull},  // f5
    {0x6e40800143804010ull, 0x0094110088422200ull, 0x0440000910002221ull,
     0x2002910500008812ull},  // g5
    {0x1002491002002483ull, 0x0084584320043090ull, 0x8000a05040008440ull,
     0x400400c080010022ull},  // h5
    {0x00624206200200a0ull, 0x0004268008004200ull, 0x0500818c081a1040ull,
     0x1000004020508200ull},  // a6
    {0x0100000000010089ull, 0x8340100802002180ull, 0x0006808c01304800ull,
     0x0090100100003000ull},  // b6
    {0x3800208004020010ull, 0x1023108802022201ull, 0x00420a02a8a80600ull,
     0x2444018206000080ull},  // c6
    {0x020010a004043191ull, 0x801a120090002100ull, 0x4ac4022042080102ull,
     0x0444013081402203ull},  // d6
    {0x0810064420020000ull, 0x05221308d0429080ull, 0x4000050202020104ull,
     0x0042420410450120ull},  // e6
    {0x054000840c822401ull, 0x208243012a103401ull, 0x8000208810100080ull,
     0x50440118060c8020ull},  // f6
    {0x00350c3000020002ull, 0x0200802102120018ull, 0x8900020800800204ull,
     0x02d0409d114000a0ull},  // g6
    {0x1011002000020801ull, 0x010012502100280aull, 0x2000081200002020ull,
     0x0048411900100088ull},  // h6
    {0xa0400a25088d0604ull, 0x4005911881400c10ull, 0x0814010422200020ull,
     0x000e000620080000ull},  // a7
    {0x0000101480804206ull, 0x00202a08100c4100ull, 0x0112020201010080ull,
     0x0000200028208000ull},  // b7
    {0x4000802000094100ull, 0x0120020804052000ull, 0x100004505444002aull,
     0x2400800000404240ull},  // c7
    {0x4200000022000410ull, 0x0001209108028002ull, 0x6012083510880002ull,
     0x0008880820080001ull},  // d7
    {0x0020004000411040ull, 0x0002089401080184ull, 0x0000280002110000ull,
     0x0002200401040022ull},  // e7
    {0x3208000800006811ull, 0x2a0e56008b602924ull, 0x0450320000445400ull,
     0x0220a60242041001ull},  // f7
    {0x800041000020c100ull, 0x1000426201891200ull, 0x08040c0081000000ull,
     0x101402221aa12104ull},  // g7
    {0x010080018c830200ull, 0x8000810013204800ull, 0x0005004000100080ull,
     0x09810822008a0250ull},  // h7
    {0x0400009400000406ull, 0x8344104208208004ull, 0x2010c024040240c6ull,
     0x1010040400900000ull},  // a8
    {0x114025200080a002ull, 0x1240221004a00840ull, 0x1010808040480410ull,
     0x0084010002000100ull},  // b8
    {0x0080000020110802ull, 0xc810082120029c00ull, 0x0400086280a40a00ull,
     0x0011884800034040ull},  // c8
    {0x00a0001000000882ull, 0x2061981122100400ull, 0x0100200222004500ull,
     0x0021002000110100ull},  // d8
    {0x0001000000802066ull, 0x8010408528020400ull, 0x418001030010b892ull,
     0x0004101002022881ull},  // e8
    {0x4940a08000020202ull, 0x0406013444010082ull, 0x20000c0002028201ull,
     0x0026100448020040ull},  // f8
    {0x280140a000084002ull, 0x0020401882002100ull, 0x2000101800003082ull,
     0xc800100429080208ull},  // g8
    {0x0800400080000022ull, 0x0002810021284012ull, 0x0000020003000013ull,
     0x2220a40c0800c050ull},  // h8
};

// Takes 64 * 64 * 4 entries of 8 bytes, 128 KiB. The line is the last index, so the four lines of
// one index lie together and a lookup for a fixed line steps by 4. A mask of n squares fills 2^n
// of its 64 entries; the others stay zero.
Bitboard line_attacks[64][64][4];

namespace {
constexpr std::array<std::array<LineLookup, 4>, 64> build_line_lookups() {
  // The masks are built again because line_mask is const but not constexpr, and its elements
  // cannot be read in a constant expression.
  constexpr auto masks = build_line_masks();
  std::array<std::array<LineLookup, 4>, 64> lookups{};
  for (int sq = 0; sq < 64; ++sq)
    for (int line = 0; line < 4; ++line)
      lookups[sq][line] = {masks[sq][line], line_multiplier[sq][line], &line_attacks[sq][0][line]};
  return lookups;
}
}  // namespace

// constinit makes the build fail if this would need start-up code, so the lookups do not depend on
// the order in which globals are initialised.
constinit const std::array<std::array<LineLookup, 4>, 64> line_lookups = build_line_lookups();
// This and the tables below start as zeros. In line_kind a zero would read as LINE_RANK, not as
// "no line".
uint8_t line_kind[64][64];
Bitboard king_attacks[64];
Bitboard knight_attacks[64];
Bitboard pawn_attacks[64][2];
uint64_t piece_keys[2][7][64];
uint64_t castling_keys[16];
uint64_t ep_key;
uint64_t side_key;

void init_line_kinds() {
  // NO_LINE is the default for pairs that no walk below reaches, such as a1 and c2, a knight's
  // move apart.
  for (auto& row : line_kind)
    for (auto& k : row) k = NO_LINE;
  for (int sq = 0; sq < 64; ++sq) {
    for (int line = 0; line < 4; ++line) {
      for (const auto& step : ray_steps[line]) {
        // The walk begins one step away, so a square's entry for itself stays NO_LINE. Two
        // different squares share at most one line, so no entry is written by two lines.
        int f = file_of(sq) + step[0], r = rank_of(sq) + step[1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
          line_kind[sq][f + 8 * r] = uint8_t(line);
          f += step[0];
          r += step[1];
        }
      }
    }
  }
}

void init_line_attacks() {
  // Square steps in the order of the line codes: rank, file, anti-diagonal, diagonal. The masks,
  // multipliers and wrap files use the same order.
  constexpr int steps[4] = {1, 8, 7, 9};
  // The file a walk must not stop on, per line: going up and going down.
  constexpr Bitboard wrap_up[4] = {FILE_A, 0, FILE_H, FILE_A};
  // Adding or subtracting a step can jump over the board's side: h1 + 1 is a2, on the a-file, and
  // a2 + 7 is h2, on the h-file. Landing on the listed file reveals the jump. The file line
  // changes rank only and needs no test.
  constexpr Bitboard wrap_down[4] = {FILE_H, 0, FILE_A, FILE_H};
  for (int sq = 0; sq < 64; ++sq) {
    for (int line = 0; line < 4; ++line) {
      const Bitboard mask = line_mask[sq][line];
      const int d = steps[line];
      // The walk starts with no empty squares, meaning every neighbour in the mask is occupied.
      Bitboard empty = 0;
      do {
        Bitboard attacks = 0;
        if (sq + d <= 63) {
          int g = sq + d;
          // Testing g first keeps square_bb within the board. The mask has no edge squares, so the
          // run of empty squares ends at the edge at the latest and cannot carry on past it.
          while (g <= 63 && (empty & square_bb(g))) {
            attacks |= square_bb(g);
            g += d;
          }
          // The square that stops the walk is reached as well, be it a blocker or the edge. From
          // a1 along the rank with just b1 empty, the set is b1 and c1. Whether the blocker can be
          // captured is not decided here.
          if (g <= 63 && !(square_bb(g) & wrap_up[line])) attacks |= square_bb(g);
        }
        if (sq - d >= 0) {
          int g = sq - d;
          while (g >= 0 && (empty & square_bb(g))) {
            attacks |= square_bb(g);
            g -= d;
          }
          if (g >= 0 && !(square_bb(g) & wrap_down[line])) attacks |= square_bb(g);
        }
        // The product wraps modulo 2^64 and its top six bits select the entry. Two subsets sharing
        // an index would overwrite each other, hence the need for multipliers without collisions.
        line_attacks[sq][(empty * line_multiplier[sq][line]) >> 58][line] = attacks;
        // Steps through the subsets of the mask in rising order. For mask 1010 in binary, empty
        // goes 0000, 0010, 1000, 1010 and back to 0000, which ends the loop. Testing at the bottom
        // lets the empty subset be stored, and lets a zero mask, such as a1's anti-diagonal, run
        // once.
        empty = (empty - mask) & mask;
      } while (empty);
    }
  }
}

void init_step_attacks() {
  // 10 x 12 mailbox: index 21 + file + 10 * rank for the 64 squares.
  int square_of[120];
  // Entries left at -1 form the border. Two spare rows above and below and one column at each side
  // are enough, since the side columns of neighbouring rows adjoin and together catch a knight's
  // two-file step.
  for (int& s : square_of) s = -1;
  for (int sq = 0; sq < 64; ++sq) square_of[21 + file_of(sq) + 10 * rank_of(sq)] = sq;
  // In the mailbox a rank is worth 10 and a file 1, so 12 is one rank up and two files right. From
  // a1 (21) it gives 33, which is c2, while 8 gives 29, a border cell.
  constexpr int knight_offsets[8] = {12, -12, 8, -8, 21, -21, 19, -19};
  constexpr int king_offsets[8] = {1, -1, 10, -10, 9, -9, 11, -11};
  // Indexed by colour: white attacks towards higher ranks, black towards lower ones.
  constexpr int pawn_offsets[2][2] = {{9, 11}, {-9, -11}};
  auto targets = [&](int sq, const int* offsets, int n) {
    Bitboard set = 0;
    const int box = 21 + file_of(sq) + 10 * rank_of(sq);
    for (int i = 0; i < n; ++i) {
      const int t = box + offsets[i];
      // Targets off the board are dropped, so a pawn on the a- or h-file gets at most one square
      // and a white pawn entry on rank 8 is empty.
      if (t >= 0 && t < 120 && square_of[t] >= 0) set |= square_bb(square_of[t]);
    }
    return set;
  };
  for (int sq = 0; sq < 64; ++sq) {
    knight_attacks[sq] = targets(sq, knight_offsets, 8);
    king_attacks[sq] = targets(sq, king_offsets, 8);
    pawn_attacks[sq][WHITE] = targets(sq, pawn_offsets[WHITE], 2);
    pawn_attacks[sq][BLACK] = targets(sq, pawn_offsets[BLACK], 2);
  }
}

void init_zobrist() {
  // A lagged additive generator over seventeen words; both indexes start at
  // 0 and step down together, wrapping from 0 to 16.
  uint64_t s[17] = {0x92930cb295f24dabull, 0x0d2f2c860b685215ull, 0x4ef7b8f8e76ccae7ull,
                    0x03519154af3ec239ull, 0x195e36fe715fad23ull, 0x86f2729c24a590adull,
                    0x9ff2414a69e4b5efull, 0x631205a6bf456141ull, 0x6de386f196bc1b7bull,
                    0x5db2d651a7bdf825ull, 0x0d2f2c86c1de75b7ull, 0x5f72ed908858a9c9ull,
                    0xfb2629812da87693ull, 0xf3088fedb657f9ddull, 0x00d47d10ffdc8a9full,
                    0xd9e323088121da71ull, 0x801600328b823ecbull};
  int p1 = 0, p2 = 0;
  // n must lie between 1 and 63, because a shift by 64 is undefined.
  auto rotl = [](uint64_t x, int n) { return (x << n) | (x >> (64 - n)); };
  auto next = [&]() {
    const uint64_t x = rotl(s[p2], 3) + rotl(s[p1], 5);
    s[p1] = x;
    p1 = p1 == 0 ? 16 : p1 - 1;
    p2 = p2 == 0 ? 16 : p2 - 1;
    return x;
  };
  // The seed words are constants, so each run produces the same keys. They depend on the order of
  // the draws: an extra draw or a swapped loop changes all later keys.
  side_key = next();
  ep_key = next();
  // The entry for no rights gets a key too, and it is part of the hash when castling_info is 0.
  for (auto& key : castling_keys) key = next();
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = PAWN; kind <= KING; ++kind)
      for (int sq = 0; sq < 64; ++sq) piece_keys[colour][kind][sq] = next();
}

// No builder reads a table filled by another, and a repeated call writes the same values again.
// The writes are not synchronised, so they must be finished before other threads read the tables.
void init_static_tables() {
  init_line_kinds();
  init_line_attacks();
  init_step_attacks();
  init_zobrist();
}

// An empty board gives 63, the same as square 63 alone, because both set all bits in folded_index.
// Callers must rule out zero themselves.
int bit_scan_folded(Bitboard b) { return bit_scan_table[folded_index(b)]; }

int pop_count_parallel(Bitboard b) {
  // Every two bits now hold their own count: 11 becomes 3 - 1 = 2.
  b = b - ((b >> 1) & 0x5555555555555555ull);
  b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
  // A group of four bits holds at most 4, so adding the halves gives at most 8 and no carry
  // reaches the next group.
  uint32_t n = uint32_t(b) + uint32_t(b >> 32);
  n = (n & 0x0F0F0F0Fu) + ((n >> 4) & 0x0F0F0F0Fu);
  // The multiplication sums the four bytes into the top one. For a full board they are 16 each,
  // and the total of 64 still fits.
  return int((n * 0x01010101u) >> 24);
}
