/*
 * Feeds terminal bytes to a KeyDecoder and compares the keys that come out. Time is an argument of
 * Feed and Next, so the tests choose the clock themselves and need no sleeping. Bytes go in with
 * the moment they arrived, and Next is asked until it has no more to give; what could still grow
 * into a longer sequence is held until a deadline. The first tests decode whole inputs at once,
 * the later ones split input over time or change the decoder's set-up.
 */
#include "codes/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvent {
namespace {

using std::chrono::milliseconds;

Key K(KeyId id) { return {id}; }
Key C(std::uint8_t byte) { return {KeyId::kChar, byte}; }
// For a function key `byte` carries its number rather than a character, so F(3, kShift) is
// Shift-F3.
Key F(int number, std::uint8_t modifiers = 0) {
  return {KeyId::kFunction, static_cast<std::uint8_t>(number), modifiers};
}

// Spells out the three fields of a key for failure messages.
std::string Describe(const Key& key) {
  return "id " + std::to_string(static_cast<int>(key.id)) + " byte " + std::to_string(key.byte) +
         " modifiers " + std::to_string(key.modifiers);
}

// All of `bytes` at once, then long enough for any held ESC to count.
std::vector<Key> DecodeAll(std::string_view bytes, bool utf8 = true) {
  // A fresh decoder for each call keeps bytes held from one input out of the next.
  KeyDecoder decoder(utf8);
  decoder.Feed(bytes, milliseconds(1000));
  std::vector<Key> keys;
  while (auto key = decoder.Next(milliseconds(2000))) keys.push_back(*key);
  return keys;
}

// One input, one key: each row must give exactly one key, also where the program has no use for
// the sequence, which then comes out as kOther. Modifiers count from 1, with 1 for Shift, 2 for
// Alt and 4 for Ctrl added. "\033[1;6Q" is thus 6 - 1 = 5, Ctrl and Shift, on F2. On cursor keys
// Shift is dropped, Ctrl picks a key id of its own, and Alt gives kOther.
TEST(KeyDecoder, DecodesTheSequencesTerminalsSend) {
  const struct {
    const char* terminal;
    std::string bytes;
    Key key;
  } cases[] = {
      // xterm, normal and application cursor keys
      {"xterm", "\033[A", K(KeyId::kUp)},
      {"xterm", "\033[B", K(KeyId::kDown)},
      {"xterm", "\033[C", K(KeyId::kRight)},
      {"xterm", "\033[D", K(KeyId::kLeft)},
      {"xterm", "\033OA", K(KeyId::kUp)},
      {"xterm", "\033OD", K(KeyId::kLeft)},
      {"xterm", "\033[H", K(KeyId::kHome)},
      {"xterm", "\033[F", K(KeyId::kEnd)},
      {"xterm", "\033OH", K(KeyId::kHome)},
      {"xterm", "\033OF", K(KeyId::kEnd)},
      {"xterm", "\033[2~", K(KeyId::kInsert)},
      {"xterm", "\033[3~", K(KeyId::kDelete)},
      {"xterm", "\033[5~", K(KeyId::kPageUp)},
      {"xterm", "\033[6~", K(KeyId::kPageDown)},
      // xterm modifiers: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl-Shift
      {"xterm", "\033[1;5D", K(KeyId::kCtrlLeft)},
      {"xterm", "\033[1;5C", K(KeyId::kCtrlRight)},
      {"xterm", "\033[1;5A", K(KeyId::kCtrlUp)},
      {"xterm", "\033[1;5B", K(KeyId::kCtrlDown)},
      {"xterm", "\033[1;5H", K(KeyId::kCtrlHome)},
      {"xterm", "\033[1;5F", K(KeyId::kCtrlEnd)},
      {"xterm", "\033[5;5~", K(KeyId::kCtrlPageUp)},
      {"xterm", "\033[6;5~", K(KeyId::kCtrlPageDown)},
      {"xterm", "\033[1;6D", K(KeyId::kCtrlLeft)},
      {"xterm", "\033[1;2D", K(KeyId::kLeft)},
      {"xterm", "\033[2;2~", K(KeyId::kInsert)},
      {"xterm", "\033[1;3D", K(KeyId::kOther)},
      {"xterm", "\033[3;5~", K(KeyId::kOther)},
      // xterm function keys
      {"xterm", "\033OP", F(1)},
      {"xterm", "\033OQ", F(2)},
      {"xterm", "\033OR", F(3)},
      {"xterm", "\033OS", F(4)},
      {"xterm", "\033[15~", F(5)},
      {"xterm", "\033[17~", F(6)},
      {"xterm", "\033[21~", F(10)},
      {"xterm", "\033[23~", F(11)},
      {"xterm", "\033[24~", F(12)},
      {"xterm", "\033[1;2P", F(1, kShift)},
      {"xterm", "\033[1;6Q", F(2, kShift | kCtrl)},
      {"xterm", "\033[15;5~", F(5, kCtrl)},
      {"xterm", "\033[24;3~", F(12, kAlt)},
      {"xterm", "\033[Z", K(KeyId::kShiftTab)},
      // the Linux console and VT220
      {"linux", "\033[1~", K(KeyId::kHome)},
      {"linux", "\033[4~", K(KeyId::kEnd)},
      {"linux", "\033[[A", F(1)},
      {"linux", "\033[[E", F(5)},
      {"linux", "\033[11~", F(1)},
      {"linux", "\033[25~", F(3, kShift)},
      {"linux", "\033[34~", F(10, kShift)},
      {"rxvt", "\033[7~", K(KeyId::kHome)},
      {"rxvt", "\033[8~", K(KeyId::kEnd)},
      {"rxvt", "\033Od", K(KeyId::kCtrlLeft)},
      // keypad in application mode
      {"xterm", "\033OM", C('\r')},
      {"xterm", "\033Op", C('0')},
      {"xterm", "\033Ok", C('+')},
      // Alt: ESC before a whole sequence
      {"any", "\033\033OP", F(1, kAlt)},
      {"any", "\033\033[A", K(KeyId::kOther)},
      // sequences no key of the program sends: swallowed whole, never an ESC
      {"xterm", "\033[200~", K(KeyId::kOther)},
      {"xterm", "\033[I", K(KeyId::kOther)},
      {"xterm", "\033[?1;2c", K(KeyId::kOther)},
      {"xterm", "\033[27;5;13~", K(KeyId::kOther)},
      // single bytes
      {"any", "a", C('a')},
      {"any", "\r", C(13)},
      {"any", "\t", C(9)},
      {"any", "\x7f", C(8)},
      {"any", "\b", C(8)},
      {"any", "\x03", C(3)},
      {"any", "\x1a", C(26)},
      {"any", "\x1c", C(28)},
      {"any", std::string(1, '\0'), K(KeyId::kCtrl2)},
      // UTF-8 characters become code page 437 bytes
      {"utf-8", "\xc3\xa9", C(0x82)},
      {"utf-8", "\xe2\x95\x94", C(0xc9)},
      {"utf-8", "\xc3\x9f", C(0xe1)},
      {"utf-8", "\xe2\x82\xac", K(KeyId::kOther)},
      {"utf-8", "\xff", K(KeyId::kOther)},
  };
  for (const auto& c : cases) {
    const std::vector<Key> keys = DecodeAll(c.bytes);
    // ASSERT rather than EXPECT, because keys[0] below must exist.
    ASSERT_EQ(keys.size(), 1u) << c.terminal << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(keys[0], c.key) << c.terminal << " " << testing::PrintToString(c.bytes) << ": "
                              << Describe(keys[0]);
  }
}

// Here the ESC counts as a key of its own and what follows is decoded as if it stood alone: 0x7f
// still becomes backspace, and the two bytes of a UTF-8 character still become one key, 0x82. Two
// ESCs before a plain letter stay two keys, unlike two ESCs before a whole sequence.
TEST(KeyDecoder, AnEscBeforeAByteThatStartsNoSequenceIsTwoKeys) {
  const struct {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\0334", {C(27), C('4')}},
      {"\033a", {C(27), C('a')}},
      {"\033X", {C(27), C('X')}},
      {"\033-", {C(27), C('-')}},
      {"\033\r", {C(27), C(13)}},
      {"\033\x7f", {C(27), C(8)}},
      {"\033\xc3\xa9", {C(27), C(0x82)}},
      {"\033O", {C(27), C('O')}},
      {"\033\033a", {C(27), C(27), C('a')}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

// The bytes run together without gaps, so each sequence must end at its own last byte. After
// "\033[1;5D" the digit 1 is a typed key again and not a parameter. The two ESCs at the end have
// nothing after them and come out as two keys.
TEST(KeyDecoder, KeepsTypedAheadKeysInOrder) {
  EXPECT_EQ(DecodeAll("a\033[A\033OP\033[1;5D1\xc3\xa9\033\033"),
            (std::vector<Key>{C('a'), K(KeyId::kUp), F(1), K(KeyId::kCtrlLeft), C('1'), C(0x82),
                              C(27), C(27)}));
}

TEST(KeyDecoder, AnEscAloneIsTheEscKeyOnlyAfterTheDelay) {
  KeyDecoder decoder(true);
  decoder.Feed("\033", milliseconds(100));
  EXPECT_EQ(decoder.Next(milliseconds(100)), std::nullopt);
  // The delay is 25 ms from the ESC's arrival: 100 + 25 = 125. At 124 the ESC is still held, and
  // at 125 exactly it is given out.
  EXPECT_EQ(decoder.Deadline(), milliseconds(125));
  EXPECT_EQ(decoder.Next(milliseconds(124)), std::nullopt);
  EXPECT_EQ(decoder.Next(milliseconds(125)), C(27));
  // With nothing held there is no moment to wait for.
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsWithinTheDelayIsOneKey) {
  KeyDecoder decoder(true);
  decoder.Feed("\033[1;", milliseconds(0));
  EXPECT_EQ(decoder.Next(milliseconds(10)), std::nullopt);
  // Comes 20 ms after the first part, inside the 25 ms, so the parts join into "\033[1;5D",
  // Ctrl-Left.
  decoder.Feed("5D", milliseconds(20));
  EXPECT_EQ(decoder.Next(milliseconds(20)), K(KeyId::kCtrlLeft));
  // The first byte of a two-byte character; 0xa9 completes it 2 ms later, and the pair becomes the
  // single code page byte 0x82.
  decoder.Feed("\xc3", milliseconds(30));
  EXPECT_EQ(decoder.Next(milliseconds(31)), std::nullopt) << "half a UTF-8 character waits";
  decoder.Feed("\xa9", milliseconds(32));
  EXPECT_EQ(decoder.Next(milliseconds(32)), C(0x82));
}

// Arrival times decide, not the moment of asking. An ESC at 0 and a "[" at 100 are two keys even
// if Next was not called in between, so the decoder has to compare the times given to Feed. "[A"
// at 100 likewise gives three keys and not Up.
TEST(KeyDecoder, AnEscAndAByteAfterTheDelayAreTwoKeys) {
  const struct {
    std::string later;   ///< the bytes that follow the ESC
    int after;           ///< milliseconds after the ESC
    bool asked_between;  ///< whether the decoder was asked for a key before they came
    std::vector<Key> keys;
  } cases[] = {
      {"a", 40, false, {C(27), C('a')}},
      {"[", 100, false, {C(27), C('[')}},
      {"[", 100, true, {C(27), C('[')}},
      {"O", 100, false, {C(27), C('O')}},
      {"\033", 100, false, {C(27), C(27)}},
      {"[A", 100, false, {C(27), C('['), C('A')}},
      // read at once, with nothing after them: no sequence can come of them any more
      {"[", 0, false, {C(27), C('[')}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder(true);
    std::vector<Key> keys;
    decoder.Feed("\033", milliseconds(0));
    // Takes the ESC out before the later bytes arrive. Both loops fill the same list, so the
    // expected keys are the same with or without this step.
    if (c.asked_between) {
      while (auto key = decoder.Next(milliseconds(c.after))) keys.push_back(*key);
    }
    // The last loop asks a full second after this, when no byte can still be waiting for company.
    decoder.Feed(c.later, milliseconds(c.after));
    while (auto key = decoder.Next(milliseconds(c.after + 1000))) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.later) << " after " << c.after << " ms";
  }
}

// "\033[1;5" has gone too far to be read as typed characters, so its bytes vanish into one kOther,
// and the next call finds nothing left. "\033O" is short enough to have been typed and is given
// back as ESC and O.
TEST(KeyDecoder, AnUnfinishedSequenceIsDroppedWholeAfterTheDelay) {
  KeyDecoder decoder(true);
  decoder.Feed("\033[1;5", milliseconds(0));
  EXPECT_EQ(decoder.Next(milliseconds(30)), K(KeyId::kOther));
  EXPECT_EQ(decoder.Next(milliseconds(30)), std::nullopt);
  decoder.Feed("\033O", milliseconds(50));
  EXPECT_EQ(decoder.Next(milliseconds(80)), C(27)) << "ESC O alone is two keys";
  EXPECT_EQ(decoder.Next(milliseconds(80)), C('O'));
}

// Added sequences also change what counts as a beginning. Without "\033Xy" the bytes "\033X" are
// two keys at once; with it they are held until 10 + 25 = 35 ms, and are two keys only when no y
// has come by then.
TEST(KeyDecoder, TheTerminalsOwnSequencesComeFirst) {
  KeyDecoder decoder(true);
  decoder.AddSequence("\033[99z", K(KeyId::kCtrlHome));
  decoder.AddSequence("\033Xy", F(1));
  decoder.Feed("\033[99z", milliseconds(0));
  EXPECT_EQ(decoder.Next(milliseconds(0)), K(KeyId::kCtrlHome));
  decoder.Feed("\033X", milliseconds(10));
  EXPECT_EQ(decoder.Next(milliseconds(10)), std::nullopt) << "may still become the terminal's F1";
  EXPECT_EQ(decoder.Next(milliseconds(35)), C(27));
  EXPECT_EQ(decoder.Next(milliseconds(35)), C('X'));
  decoder.Feed("\033Xy", milliseconds(40));
  EXPECT_EQ(decoder.Next(milliseconds(40)), F(1));
}

// The same two bytes are the single key 0x82 when UTF-8 is on.
TEST(KeyDecoder, WithoutUtf8EveryByteIsItsOwnCharacter) {
  EXPECT_EQ(DecodeAll("\xc3\xa9", false), (std::vector<Key>{C(0xc3), C(0xa9)}));
}

// The finished keys a and b go as well as the waiting ESC, and the ESC's deadline goes with it.
TEST(KeyDecoder, ClearDropsHeldBytes) {
  KeyDecoder decoder(true);
  decoder.Feed("ab\033", milliseconds(0));
  decoder.Clear();
  EXPECT_EQ(decoder.Next(milliseconds(100)), std::nullopt);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

}  // namespace
}  // namespace quorvent
