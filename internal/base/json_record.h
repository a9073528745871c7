// A JSON record declared once: a table of its fields (key, member, how an
// empty value is written) drives both the writer (base::Json, members in
// table order) and the reader (base::FieldReader's forgiving rules: unknown
// keys ignored, a missing or null key leaves the member as it was, a value
// of the wrong type is an error naming the record and the key).
//
//   constexpr auto kQuotas = base::Record<Quotas>("Quotas",
//       base::Field<&Quotas::Max>("max"),
//       base::Field<&Quotas::Label>("label", base::Emit::kOmitEmpty));
//   base::Json j = base::WriteRecord(kQuotas, q);
//   base::Status st = base::ReadRecord(kQuotas, parsed, q);
//
// Member types: std::string, int64_t, int, double, bool, std::optional of
// those (absent stays nullopt), std::vector<std::string>,
// std::vector<double>, std::array<double, N>, nlohmann::json (passed
// through as sent), and other
// records through Nested / List / Map with their own table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/base/json_fields.h"

namespace stewdesk::base {

// How a member whose value is empty ("", 0, false, nullopt, no elements)
// is written. Other values are always written.
enum class Emit {
  kAlways,         // written as it is: nullopt as null, no elements as []
  kOmitEmpty,      // left out
  kNullWhenEmpty,  // written as null
};

// One row of a record's table. write is null for a key that is only read,
// read is null for one that is only written.
template <class T>
struct FieldDef {
  const char* key;
  Emit emit;
  void (*write)(Json& obj, const char* key, Emit emit, const T& rec);
  void (*read)(FieldReader& r, const char* record, const FieldDef& self, T& rec);
  const char* want = nullptr;  // the type named when a list or map has the wrong shape
};

template <class T, size_t N>
struct RecordDef {
  const char* name;  // the record's name in error messages
  std::array<FieldDef<T>, N> fields;
};

template <class T, class... F>
constexpr RecordDef<T, sizeof...(F)> Record(const char* name, F... fields) {
  return RecordDef<T, sizeof...(F)>{name, {fields...}};
}

// The record as a JSON object, members in table order.
template <class T, size_t N>
Json WriteRecord(const RecordDef<T, N>& def, const T& rec) {
  Json j = Json::MakeObject();
  for (const auto& f : def.fields) {
    if (f.write) f.write(j, f.key, f.emit, rec);
  }
  return j;
}

// Reads every field of the table out of j into rec; the first type error
// ends the reading.
template <class T, size_t N>
Status ReadRecord(const RecordDef<T, N>& def, const nlohmann::json& j, T& rec) {
  FieldReader r(j, def.name);
  for (const auto& f : def.fields) {
    if (f.read) f.read(r, def.name, f, rec);
  }
  return r.Done();
}

// A JSON array of records; anything else is an error "json: cannot
// unmarshal <type> into <into> of type <want>".
template <class T, size_t N>
Status ReadRecordList(const RecordDef<T, N>& def, const nlohmann::json& j, std::vector<T>& out, std::string_view into,
                      std::string_view want = "array") {
  if (!j.is_array()) return std::unexpected(JSONTypeError(j, into, want));
  std::vector<T> items;
  for (const auto& e : j) {
    T item;
    if (auto st = ReadRecord(def, e, item); !st) return st;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

namespace json_record {

template <class M>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Record = T;
  using Value = V;
};

template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};

// The plain values: how each is written, read and judged empty.
template <class V>
struct Plain;

template <>
struct Plain<std::string> {
  static Json Write(const std::string& v) { return Json::Str(v); }
  static bool Empty(const std::string& v) { return v.empty(); }
  static void Read(FieldReader& r, const char*, const char* key, std::string& out) { r.Str(key, out); }
};
template <>
struct Plain<int64_t> {
  static Json Write(int64_t v) { return Json::Int(v); }
  static bool Empty(int64_t v) { return v == 0; }
  static void Read(FieldReader& r, const char*, const char* key, int64_t& out) { r.Int(key, out); }
};
template <>
struct Plain<int> {
  static Json Write(int v) { return Json::Int(v); }
  static bool Empty(int v) { return v == 0; }
  static void Read(FieldReader& r, const char*, const char* key, int& out) { r.Int(key, out); }
};
template <>
struct Plain<double> {
  static Json Write(double v) { return Json::Double(v); }
  static bool Empty(double v) { return v == 0; }
  static void Read(FieldReader& r, const char*, const char* key, double& out) { r.Double(key, out); }
};
template <>
struct Plain<bool> {
  static Json Write(bool v) { return Json::Bool(v); }
  static bool Empty(bool v) { return !v; }
  static void Read(FieldReader& r, const char*, const char* key, bool& out) { r.Bool(key, out); }
};
template <>
struct Plain<std::vector<std::string>> {
  static Json Write(const std::vector<std::string>& v) { return Json::StrArray(v); }
  static bool Empty(const std::vector<std::string>& v) { return v.empty(); }
  static void Read(FieldReader& r, const char*, const char* key, std::vector<std::string>& out) { r.StrList(key, out); }
};
template <>
struct Plain<std::vector<double>> {
  static Json Write(const std::vector<double>& v) {
    return Json::ArrayOf(v, [](double d) { return Json::Double(d); });
  }
  static bool Empty(const std::vector<double>& v) { return v.empty(); }
  static void Read(FieldReader& r, const char*, const char* key, std::vector<double>& out) { r.DoubleList(key, out); }
};
// A fixed number of numbers (a vector or a quaternion); reading keeps the
// first N of a list and leaves the rest as they were.
template <size_t N>
struct Plain<std::array<double, N>> {
  static Json Write(const std::array<double, N>& v) {
    Json a = Json::MakeArray();
    for (double d : v) a.Push(Json::Double(d));
    return a;
  }
  static bool Empty(const std::array<double, N>&) { return false; }
  static void Read(FieldReader& r, const char*, const char* key, std::array<double, N>& out) {
    std::vector<double> v;
    r.DoubleList(key, v);
    for (size_t i = 0; i < N && i < v.size(); i++) out[i] = v[i];
  }
};
// A value kept as the service sent it (null when never set).
template <>
struct Plain<nlohmann::json> {
  static Json Write(const nlohmann::json& v) {
    return Json::Raw(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  static bool Empty(const nlohmann::json& v) { return v.is_null(); }
  static void Read(FieldReader& r, const char*, const char* key, nlohmann::json& out) { r.Raw(key, out); }
};
template <class V>
struct Plain<std::optional<V>> {
  static Json Write(const std::optional<V>& v) { return v ? Plain<V>::Write(*v) : Json::Null(); }
  static bool Empty(const std::optional<V>& v) { return !v; }
  static void Read(FieldReader& r, const char* record, const char* key, std::optional<V>& out) {
    if (!r.Has(key)) return;
    V v{};
    Plain<V>::Read(r, record, key, v);
    out = std::move(v);
  }
};

template <class V, class W>
void writeMember(Json& obj, const char* key, Emit emit, const V& v, bool empty, W&& write) {
  if (empty && emit == Emit::kOmitEmpty) return;
  obj.Add(key, empty && emit == Emit::kNullWhenEmpty ? Json::Null() : write(v));
}

}  // namespace json_record

// A member of a plain type (see the top of this file).
template <auto M>
constexpr auto Field(const char* key, Emit emit = Emit::kAlways) {
  using T = typename json_record::MemberOf<decltype(M)>::Record;
  using V = typename json_record::MemberOf<decltype(M)>::Value;
  using P = json_record::Plain<V>;
  return FieldDef<T>{
      key, emit,
      [](Json& obj, const char* k, Emit e, const T& rec) {
        json_record::writeMember(obj, k, e, rec.*M, P::Empty(rec.*M), [](const V& v) { return P::Write(v); });
      },
      [](FieldReader& r, const char* record, const FieldDef<T>& f, T& rec) { P::Read(r, record, f.key, rec.*M); }};
}

// A member that is itself a record with the table Def.
template <auto M, const auto& Def>
constexpr auto Nested(const char* key) {
  using T = typename json_record::MemberOf<decltype(M)>::Record;
  return FieldDef<T>{key, Emit::kAlways,
                     [](Json& obj, const char* k, Emit, const T& rec) { obj.Add(k, WriteRecord(Def, rec.*M)); },
                     [](FieldReader& r, const char*, const FieldDef<T>& f, T& rec) {
                       r.Nested(f.key, [&](const nlohmann::json& v) { return ReadRecord(Def, v, rec.*M); });
                     }};
}

// A list of records with the table Def. A value that is not an array is
// an error "... into field <record>.<key> of type <want>".
template <auto M, const auto& Def>
constexpr auto List(const char* key, Emit emit = Emit::kAlways, const char* want = "array") {
  using T = typename json_record::MemberOf<decltype(M)>::Record;
  using V = typename json_record::MemberOf<decltype(M)>::Value;
  return FieldDef<T>{key, emit,
                     [](Json& obj, const char* k, Emit e, const T& rec) {
                       json_record::writeMember(obj, k, e, rec.*M, (rec.*M).empty(), [](const V& v) {
                         Json a = Json::MakeArray();
                         for (const auto& item : v) a.Push(WriteRecord(Def, item));
                         return a;
                       });
                     },
                     [](FieldReader& r, const char* record, const FieldDef<T>& f, T& rec) {
                       r.Nested(f.key, [&](const nlohmann::json& v) {
                         return ReadRecordList(Def, v, rec.*M, std::string("field ") + record + "." + f.key, f.want);
                       });
                     },
                     want};
}

// A map from text to records with the table Def (std::map: written in
// key order). A value that is not an object is an error "... into field
// <record>.<key> of type <want>"; a null entry is a record left as made.
template <auto M, const auto& Def>
constexpr auto Map(const char* key, Emit emit = Emit::kAlways, const char* want = "map") {
  using T = typename json_record::MemberOf<decltype(M)>::Record;
  using V = typename json_record::MemberOf<decltype(M)>::Value;
  return FieldDef<T>{
      key, emit,
      [](Json& obj, const char* k, Emit e, const T& rec) {
        json_record::writeMember(obj, k, e, rec.*M, (rec.*M).empty(), [](const V& v) {
          Json o = Json::MakeObject();
          for (const auto& [name, item] : v) o.Add(name, WriteRecord(Def, item));
          return o;
        });
      },
      [](FieldReader& r, const char* record, const FieldDef<T>& f, T& rec) {
        r.Nested(f.key, [&](const nlohmann::json& v) -> Status {
          if (!v.is_object()) {
            return std::unexpected(JSONTypeError(v, std::string("field ") + record + "." + f.key, f.want));
          }
          for (const auto& [name, entry] : v.items()) {
            typename V::mapped_type item;
            if (auto st = ReadRecord(Def, entry, item); !st) return st;
            (rec.*M)[name] = std::move(item);
          }
          return {};
        });
      },
      want};
}

// A member (or an optional one) of a type with its own JSON functions:
// Write(const V&) -> Json and Read(const nlohmann::json&) -> Result<V>.
template <auto M, auto Write, auto Read>
constexpr auto Coded(const char* key, Emit emit = Emit::kAlways) {
  using T = typename json_record::MemberOf<decltype(M)>::Record;
  using V = typename json_record::MemberOf<decltype(M)>::Value;
  return FieldDef<T>{key, emit,
                     [](Json& obj, const char* k, Emit e, const T& rec) {
                       if constexpr (json_record::IsOptional<V>::value) {
                         json_record::writeMember(obj, k, e, rec.*M, !(rec.*M), [](const V& v) { return Write(*v); });
                       } else {
                         obj.Add(k, Write(rec.*M));
                       }
                     },
                     [](FieldReader& r, const char*, const FieldDef<T>& f, T& rec) {
                       r.Nested(f.key, [&](const nlohmann::json& v) -> Status {
                         auto got = Read(v);
                         if (!got) return std::unexpected(got.error());
                         rec.*M = std::move(*got);
                         return {};
                       });
                     }};
}

// A member written by write (null = never) and read by read (null =
// never), for the few keys no plain rule fits.
template <class T>
constexpr FieldDef<T> Custom(const char* key, void (*write)(Json& obj, const char* key, Emit emit, const T& rec),
                             void (*read)(FieldReader& r, const char* record, const FieldDef<T>& self, T& rec)) {
  return FieldDef<T>{key, Emit::kAlways, write, read};
}

}  // namespace stewdesk::base
