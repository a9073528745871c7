/*
 * Checks the hex, SHA-256 and raw JSON helpers against fixed inputs, including the malformed input
 * that the hex decoder and the JSON reader must refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/base/hex.h"
#include "internal/base/json_raw.h"
#include "internal/base/sha256.h"

namespace stewdesk::base {
namespace {

TEST(Hex, RoundTripAndRejects) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  EXPECT_EQ(HexEncode(std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
  EXPECT_EQ(HexDecode("00FF10ab"), std::string("\x00\xff\x10\xab", 4));
  EXPECT_EQ(HexDecode(""), std::string());
  for (const char* bad : {"0", "abc", "zz", "0g", " 00"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(HexDecode(bad), std::nullopt);
  }
}

TEST(Sha256, WholeAndPieceByPieceAgree) {
  const std::string want = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(Sha256Hex("abc"), want);
  Sha256 h;
  h.Update("a");
  // An empty piece must leave the running digest unchanged.
  h.Update("");
  h.Update("bc");
  EXPECT_EQ(h.FinalHex(), want);
}

TEST(RawJSONMember, KeepsExactBytes) {
  struct Case {
    std::string doc, key;
    std::optional<std::string> want;
  };
  // The value comes back byte for byte, inner spaces included. A brace or an escaped quote inside
  // a string does not end it, the last of two equal keys wins, an escaped key matches its plain
  // form, and a key found only in a nested object counts as absent.
  const Case cases[] = {
      {R"({"manifest": {"a" : [1, "}\"]"]} , "signature":"x"})", "manifest", R"({"a" : [1, "}\"]"]})"},
      {R"({"signature":"x","manifest":null})", "manifest", "null"},
      {R"({"n":-1.5e3})", "n", "-1.5e3"},
      {R"({"m":1,"m":{"b":2}})", "m", R"({"b":2})"},
      {R"({"\u006danifest":"v"})", "manifest", R"("v")"},
      {R"({"outer":{"manifest":1}})", "manifest", std::nullopt},
      {R"({})", "manifest", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    auto got = RawJSONMember(c.doc, c.key);
    ASSERT_TRUE(got) << got.error().message;
    // The outer result says whether the document parsed, the inner optional whether the key was
    // there.
    ASSERT_EQ(got->has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(**got, *c.want);
    }
  }
}

TEST(RawJSONMember, MalformedDocuments) {
  for (const char* doc : {"", "[]", R"({"a":1)", R"({"a" 1})", R"({"a":"open)", R"({"a":{"b":1})", R"({"a":1} x)",
                          R"({a:1})"}) {
    SCOPED_TRACE(doc);
    auto got = RawJSONMember(doc, "a");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("malformed JSON object at offset ")) << got.error().message;
  }
}

}  // namespace
}  // namespace stewdesk::base
