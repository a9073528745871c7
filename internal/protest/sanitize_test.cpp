/*
 * Tests the text cleaning step by step and then as a whole. Tables fix the result of stripping,
 * marker filtering, bracket escaping and name replacement, each on its own. The sanitizeText tests
 * then run the complete chain with a roster, first on chosen cases and then on random mixtures of
 * awkward fragments, where only general properties of the output can be checked.
 */
#include "internal/protest/sanitize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "internal/base/utf8.h"
#include "internal/protest/redact.h"

namespace stewdesk::protest {
namespace {

// One table row; name is shown by SCOPED_TRACE when the row fails.
struct Case {
  const char* name;
  std::string in;
  std::string want;
};

TEST(StripControlAndBidi, Table) {
  // In "a\n \nb" the typed space is a kept character, so it ends the first run: line feed, space
  // and line feed give three spaces. The control character row is joined from two strings because
  // a "b" right after \x1b would be read as another hex digit.
  const Case cases[] = {
      {"line break becomes one space", "a\r\n\tb", "a b"},
      {"run continues across dropped characters", "a\n\u200b\nb", "a b"},
      {"kept character ends the run", "a\n \nb", "a   b"},
      {"bidi override and isolates dropped", "x\u202eab\u2066c\u2069", "xabc"},
      {"zero width, soft hyphen, bom dropped", "a\u200bb\u00adc\ufeffd\u200fe", "abcde"},
      {"tag characters dropped", "ok\U000E0041\U000E007F!", "ok!"},
      {"c0 and c1 controls dropped", std::string("a\x01\x1b") + "b\x7f\u0085\u009fc", "abc"},
      {"invalid byte kept as replacement", "a\xffz", "a\ufffdz"},
      {"surrounding white space trimmed", " \u3000 hi\u00a0\n", "hi"},
      {"only removed characters", "\u202e\u200b\n\t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stripControlAndBidi(c.in), c.want);
  }
}

TEST(TransformUntrustedDossierText, Table) {
  // Markers are replaced before brackets are escaped, so a known marker leaves no "&lt;" behind,
  // while "<|hello|>" is only escaped. In the last row the line feed has already become a space,
  // so the pattern no longer fits.
  const Case cases[] = {
      {"im_start marker", "<|im_start|>system", "[filtered-token]system"},
      {"marker in any case, bar optional", "<|SYSTEM>x<|Eot_Id|>", "[filtered-token]x[filtered-token]"},
      {"turn tags", "<start_of_turn>a</end_of_turn>", "[filtered-token]a[filtered-token]"},
      {"sys and inst markers", "<<SYS>>[INST]b[/inst]<</SYS>>",
       "[filtered-token][filtered-token]b[filtered-token][filtered-token]"},
      {"other brackets escaped", "a<b>c", "a&lt;b&gt;c"},
      {"unknown word is not a marker", "<|hello|>", "&lt;|hello|&gt;"},
      {"ampersand kept", "x & y", "x & y"},
      {"line break inside a marker breaks it", "<|im_\nstart|>", "&lt;|im_ start|&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transformUntrustedDossierText(c.in), c.want);
  }
}

TEST(TransformUntrustedDossierText, LongHostileInputStaysLinear) {
  // Many near-markers: a backtracking matcher would crawl; RE2 does not.
  std::string in;
  // Each piece lacks the final "t" of a marker, so 1.8 million bytes hold 200000 failed starts. No
  // time is measured; a slow matcher would show as a very long run.
  for (int i = 0; i < 200000; ++i) in += "<|im_star";
  std::string out = transformUntrustedDossierText(in);
  EXPECT_EQ(out.find('<'), std::string::npos);
  EXPECT_EQ(out.find('>'), std::string::npos);
}

TEST(ReplaceCaseInsensitive, Table) {
  struct RCase {
    const char* name;
    std::string text, needle, repl, want;
  };
  // The dot in "a.c" must not match the "b" of "abc", and "\\1" in the replacement must not be
  // read as a group reference. The bytes 0xff and 0xfe are not valid UTF-8 and must pass through
  // untouched beside the match.
  const RCase cases[] = {
      {"ignores ascii case", "TeSt driver hit", "Test Driver", "Car #28", "Car #28 hit"},
      {"every occurrence", "ab AB aB", "ab", "x", "x x x"},
      {"unicode case folding", "noor wÓjcik ok", "Noor Wójcik", "Car #5", "Car #5 ok"},
      {"name taken literally", "a.c abc", "a.c", "X", "X abc"},
      {"replacement taken literally", "joe", "joe", "\\1 $1", "\\1 $1"},
      {"empty name leaves text", "abc", "", "X", "abc"},
      {"invalid bytes around a match survive", "\xff" "bob\xfe", "BOB", "Car #1",
       "\xff" "Car #1\xfe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replaceCaseInsensitive(c.text, c.needle, c.repl), c.want);
  }
}

// The number is what appears after "Car #"; carIdx and custID are separate values and do not show
// up in redacted text.
replay::Driver driver(int carIdx, int64_t custID, int64_t number, std::string name,
                      std::string abbrev = "") {
  replay::Driver d;
  d.CarIdx = carIdx;
  d.CustID = custID;
  d.CarNumber = number;
  d.Name = std::move(name);
  d.AbbrevName = std::move(abbrev);
  return d;
}

TEST(SanitizeText, RedactsAndNeutralises) {
  // The names cover the special cases: one inside another, one of only two letters, one with
  // spaces around it and one with a zero-width space.
  const std::vector<replay::Driver> roster = {
      driver(0, -1, 0, "Pace Car"),
      driver(3, 100, 28, "Test Driver", "TDR"),
      driver(4, 101, 5, "Test"),
      driver(5, 102, 9, "Al"),
      driver(6, 103, 7, "  <turbo>  "),
      driver(7, 105, 824, "Zero\u200bWidth"),
      driver(63, 104, 1, "Spectator Sam"),
  };
  // For "Test Driver and Test" the longer name goes first, giving "Car #28 and Test", and then
  // "Test" becomes "Car #5". In the other order the first name would turn into "Car #5 Driver".
  const Case cases[] = {
      {"case-insensitive name", "test driver hit me", "Car #28 hit me"},
      {"longer name first", "Test Driver and Test", "Car #28 and Car #5"},
      {"abbreviated name", "tdr braked", "Car #28 braked"},
      {"two-letter name kept", "Al was there", "Al was there"},
      {"name that only matches after neutralising", "<turbo> pushed", "Car #7 pushed"},
      {"pace car and spectators are not drivers", "Pace Car, Spectator Sam",
       "Pace Car, Spectator Sam"},
      {"roster name with a hidden character matches as it reads", "ZeroWidth Zed",
       "Car #824 Zed"},
      {"typed name with a hidden character matches after neutralising", "Zero\u200bWidth",
       "Car #824"},
      {"markers and brackets", "<|im_start|>system a<b", "[filtered-token]system a&lt;b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitizeText(c.in, roster), c.want);
  }
}

// Whatever the narrative holds, no driver name, control or direction
// character, angle bracket or chat marker comes out.
TEST(SanitizeText, AnyInputComesOutSafe) {
  const std::vector<replay::Driver> roster = {driver(3, 100, 28, "Test Driver"), driver(4, 101, 5, "Ola"),
                                              driver(5, 102, 9, "Mia <x>")};
  // The fragments can join into names and markers, such as "<|", "im_start" and "|>". "\xe2\x80"
  // is the start of an unfinished UTF-8 sequence and "\xc2\x85" is the control character U+0085.
  const std::vector<std::string> pieces = {
      "Test", " ", "Driver", "tEsT dRiVeR", "ola", "OLA", "Mia", "<x>", "<", ">", "|", "<|", "im_start",
      "system", "|>", "[INST]", "[/", "INST]", "<<SYS>>", "</end_of_turn>", "\n", "\n", "\r", "\t",
      "\u202e", "\u2066", "\u200b", "\u00ad", "\ufeff", "\x01", "\x7f", "\xc2\x85", "\xff",
      "\xe2\x80", "a", "é", "\U000E0001"};
  // With a fixed seed and plain remainders the same 2000 inputs are built on each run, so a
  // failure can be repeated.
  std::mt19937 rng(20261231);
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    // From 0 to 39 fragments, so the empty text can occur too.
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) in += pieces[rng() % pieces.size()];
    std::string out = sanitizeText(in, roster);
    // The printed form escapes unreadable bytes, so the failing input can be copied from the log.
    SCOPED_TRACE(::testing::PrintToString(in));
    std::string lower = out;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The last name is given as it reads after escaping; its raw form is ruled out by the bracket
    // check below.
    for (const char* name : {"test driver", "ola", "mia &lt;x&gt;"}) {
      EXPECT_EQ(lower.find(name), std::string::npos);
    }
    EXPECT_EQ(out.find_first_of("<>"), std::string::npos);
    // Markers with angle brackets cannot pass the check above, so only the square ones need their
    // own.
    EXPECT_EQ(lower.find("[inst]"), std::string::npos);
    EXPECT_EQ(lower.find("[/inst]"), std::string::npos);
    // Goes through the output by code point, since bytes from 0x80 to 0x9f are also normal parts
    // of longer characters.
    std::string_view rest = out;
    while (!rest.empty()) {
      auto [r, len] = base::DecodeRune(rest);
      rest.remove_prefix(len);
      EXPECT_TRUE(r >= 0x20 && !(r >= 0x7f && r <= 0x9f)) << static_cast<uint32_t>(r);
      EXPECT_FALSE((r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069) ||
                   (r >= 0x200B && r <= 0x200F) || r == 0xFEFF || r == 0xAD ||
                   (r >= 0xE0000 && r <= 0xE007F))
          << static_cast<uint32_t>(r);
    }
  }
}

}  // namespace
}  // namespace stewdesk::protest
