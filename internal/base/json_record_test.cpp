/*
 * Checks the table-driven JSON records in both directions, using two small structs that together
 * cover the plain, list, map and nested kinds of member. The tables kItem and kBox pair keys with
 * members and empty-value rules, and the tests run values through WriteRecord, ReadRecord and
 * ReadRecordList. Output is compared as exact text, so member order and escaping are checked along
 * with the values. Each test builds its own records and shares only the constant tables.
 */
#include "internal/base/json_record.h"

#include <gtest/gtest.h>

namespace stewdesk::base {
namespace {

struct Item {
  std::string Name;
  int64_t Count = 0;
};

struct Box {
  std::string Label;
  std::string Note;               // omitted when empty
  int Size = 0;                   // omitted when 0
  std::optional<int64_t> Owner;   // null when absent
  std::optional<double> Weight;   // omitted when absent
  std::vector<std::string> Tags;  // null when empty
  std::vector<double> Fracs;      // omitted when empty
  bool Open = false;
  nlohmann::json Extra;     // passed through
  std::vector<Item> Items;  // null when empty
  std::map<std::string, Item> ByName;
  Item Main;
};

// Must come before kBox, which takes it by reference as a template argument; that needs a constant
// with static storage, as a constexpr at namespace scope has.
constexpr auto kItem = Record<Item>("Item", Field<&Item::Name>("name"), Field<&Item::Count>("count"));

// The order of the rows is the order of the keys in the expected texts below, so moving a row
// changes them.
constexpr auto kBox =
    Record<Box>("Box", Field<&Box::Label>("label"), Field<&Box::Note>("note", Emit::kOmitEmpty),
                Field<&Box::Size>("size", Emit::kOmitEmpty), Field<&Box::Owner>("owner"),
                Field<&Box::Weight>("weight", Emit::kOmitEmpty), Field<&Box::Tags>("tags", Emit::kNullWhenEmpty),
                Field<&Box::Fracs>("fracs", Emit::kOmitEmpty), Field<&Box::Open>("open"), Field<&Box::Extra>("extra"),
                List<&Box::Items, kItem>("items", Emit::kNullWhenEmpty), Map<&Box::ByName, kItem>("by_name"),
                Nested<&Box::Main, kItem>("main"));

TEST(JsonRecord, EmptyValuesFollowTheirRule) {
  // Four keys are missing because their rows use kOmitEmpty: note, size, weight and fracs. Under
  // kAlways an absent owner is still written as null and an empty by_name as {}.
  EXPECT_EQ(WriteRecord(kBox, Box{}).Dump(false),
            R"({"label":"","owner":null,"tags":null,"open":false,"extra":null,"items":null,"by_name":{},)"
            R"("main":{"name":"","count":0}})");
}

TEST(JsonRecord, RoundTripKeepsEveryMember) {
  Box b;
  b.Label = "a<b";
  b.Note = "n";
  b.Size = 3;
  b.Owner = 7;
  b.Weight = 0;  // present, so written although zero
  b.Tags = {"x", "y"};
  b.Fracs = {0.25, 0.5};
  b.Open = true;
  b.Extra = nlohmann::json::parse(R"({"k":[1,2]})");
  b.Items = {{"i1", 1}, {"i2", 2}};
  // Inserted as b, a but expected as a, b, since std::map iterates in key order.
  b.ByName = {{"b", {"bb", 2}}, {"a", {"aa", 1}}};
  b.Main = {"m", 9};
  std::string text = WriteRecord(kBox, b).Dump(false);
  EXPECT_EQ(text,
            R"({"label":"a\u003cb","note":"n","size":3,"owner":7,"weight":0,"tags":["x","y"],"fracs":[0.25,0.5],)"
            R"("open":true,"extra":{"k":[1,2]},"items":[{"name":"i1","count":1},{"name":"i2","count":2}],)"
            R"("by_name":{"a":{"name":"aa","count":1},"b":{"name":"bb","count":2}},"main":{"name":"m","count":9}})");

  Box back;
  ASSERT_TRUE(ReadRecord(kBox, nlohmann::json::parse(text), back));
  // Box has no equality operator, so the record read back is written again and the two texts are
  // compared.
  EXPECT_EQ(WriteRecord(kBox, back).Dump(false), text);
}

TEST(JsonRecord, MissingAndNullKeysLeaveMembers) {
  Box b;
  b.Label = "kept";
  b.Owner = 5;
  // Covers three cases at once: a null key, an unknown key, and keys that are not there, such as
  // owner.
  ASSERT_TRUE(ReadRecord(kBox, nlohmann::json::parse(R"({"label":null,"unknown":1,"items":null})"), b));
  EXPECT_EQ(b.Label, "kept");
  EXPECT_EQ(b.Owner, 5);
  // A null document counts as a record with no keys: it succeeds and changes nothing.
  ASSERT_TRUE(ReadRecord(kBox, nlohmann::json(nullptr), b));
  EXPECT_EQ(b.Label, "kept");
}

TEST(JsonRecord, WrongTypesNameTheField) {
  struct Case {
    const char* json;
    const char* want;
  };
  // An error inside a nested record names the inner table, so a bad count in items is reported as
  // Item.count. Lists have two messages: a wrong shape names the list type ([]float64), a wrong
  // element the element type (float64). 4294967296 is 2^32, a valid number that does not fit a
  // 32-bit int.
  const Case cases[] = {
      {R"([1])", "json: cannot unmarshal array into Box of type object"},
      {R"({"label":1})", "json: cannot unmarshal number into field Box.label of type string"},
      {R"({"size":"3"})", "json: cannot unmarshal string into field Box.size of type int"},
      {R"({"size":4294967296})", "json: cannot unmarshal number into field Box.size of type int"},
      {R"({"owner":1.5})", "json: cannot unmarshal number into field Box.owner of type int64"},
      {R"({"weight":"w"})", "json: cannot unmarshal string into field Box.weight of type float64"},
      {R"({"tags":[1]})", "json: cannot unmarshal number into field Box.tags of type string"},
      {R"({"fracs":{}})", "json: cannot unmarshal object into field Box.fracs of type []float64"},
      {R"({"fracs":[0.1,"x"]})", "json: cannot unmarshal string into field Box.fracs of type float64"},
      {R"({"items":{}})", "json: cannot unmarshal object into field Box.items of type array"},
      {R"({"items":[{"count":"1"}]})", "json: cannot unmarshal string into field Item.count of type int64"},
      {R"({"by_name":[]})", "json: cannot unmarshal array into field Box.by_name of type map"},
      {R"({"main":true})", "json: cannot unmarshal bool into Item of type object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Box b;
    auto st = ReadRecord(kBox, nlohmann::json::parse(c.json), b);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, c.want);
  }
}

TEST(JsonRecord, ListOfRecordsAtTheTop) {
  std::vector<Item> items;
  // The null entry still makes an element, an Item with its default values, hence the size of 2.
  ASSERT_TRUE(ReadRecordList(kItem, nlohmann::json::parse(R"([{"name":"a"},null])"), items, "items"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Name, "a");
  // ReadRecordList fills a local vector and moves it to the output only on success, so a failed
  // call keeps the earlier two items.
  auto st = ReadRecordList(kItem, nlohmann::json::parse(R"("x")"), items, "items");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "json: cannot unmarshal string into items of type array");
  EXPECT_EQ(items.size(), 2u);  // unchanged after the error
}

}  // namespace
}  // namespace stewdesk::base
