/*
 * Pins down the exact text the JSON writer produces for strings, numbers and containers, both
 * compact and indented.
 */
#include "internal/base/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace stewdesk::base {
namespace {

TEST(JsonWriter, StringEscaping) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"<b>&", R"("\u003cb\u003e\u0026")"},
      {"line\nfeed\ttab\r\b\f", R"("line\nfeed\ttab\r\b\f")"},
      {std::string("nul\x01\x1f", 5), R"("nul\u0001\u001f")"},
      {"sep\u2028par\u2029", R"("sep\u2028par\u2029")"},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
      {"ünï €", "\"ünï €\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Json::Str(c.in).Dump(false), c.want);
  }
}

TEST(JsonWriter, NumberForms) {
  struct Case {
    double in;
    std::string want;
  };
  // The pairs mark where the form changes: 1e20 is written in full but 1e21 with an exponent,
  // 0.000001 in full but 1e-7 with one.
  const Case cases[] = {
      {10, "10"},        {2.5, "2.5"},         {0.1, "0.1"},      {-3, "-3"},
      {1e-7, "1e-07"},   {1e21, "1e+21"},      {1e20, "100000000000000000000"},
      {0.000001, "0.000001"}, {123.456, "123.456"}, {0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Json::Double(c.in).Dump(false), c.want);
  }
  // Widened to double, 0.1f would print as 0.10000000149011612; Float must give the shortest text
  // for float precision.
  EXPECT_EQ(Json::Float(0.1f).Dump(false), "0.1");
  EXPECT_EQ(Json::Float(16.7f).Dump(false), "16.7");
  EXPECT_EQ(Json::Int(std::numeric_limits<int64_t>::min()).Dump(false), "-9223372036854775808");
}

TEST(JsonWriter, OrderIndentAndEmptyContainers) {
  Json o = Json::MakeObject();
  o.Add("zeta", Json::Int(1));
  o.Add("alpha", Json::MakeArray());
  o.Add("obj", Json::MakeObject());
  o.Add("none", Json::Null());
  Json list = Json::MakeArray();
  list.Push(Json::Bool(true)).Push(Json::Str("x"));
  o.Add("list", list);
  EXPECT_EQ(o.Dump(false), R"({"zeta":1,"alpha":[],"obj":{},"none":null,"list":[true,"x"]})");
  // MarshalForOutput ends with a newline; MarshalForFile, checked below, does not.
  EXPECT_EQ(MarshalForOutput(o),
            "{\n  \"zeta\": 1,\n  \"alpha\": [],\n  \"obj\": {},\n  \"none\": null,\n  \"list\": [\n    true,\n"
            "    \"x\"\n  ]\n}\n");
  EXPECT_EQ(MarshalForFile(Json::MakeObject()), "{}");
  // The second argument decides whether an empty list becomes null or [].
  EXPECT_EQ(Json::StrArray({}, true).Dump(false), "null");
  EXPECT_EQ(Json::StrArray({}, false).Dump(false), "[]");
}

}  // namespace
}  // namespace stewdesk::base
