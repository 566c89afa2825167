#pragma once
// Records read from and written to JSON with fixed texts for every fault: each record lists its
// fields once (key, member), and the same list serves reading from a parsed value, reading from
// text (with positions and duplicate detection) and writing in declared order.
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_source.h"
#include "core/json_text.h"
#include "core/result.h"

namespace kestrova::json {

template <class R>
struct Field {
  std::string_view key;
  bool required;
  std::function<Result<void>(Source&, R&)> read;
  std::function<void(const R&, nlohmann::ordered_json&)> write;
  // Appends the member's compact text, the bytes `write` and the compact form give.
  std::function<void(const R&, std::string&)> append;
  // About how many bytes `append` writes (no fewer unless a text needs escapes).
  std::function<std::size_t(const R&)> size_hint;
};

// Specialised by every record: `name` ("RenameOperation"), `fields()` in declared order, and
// `short_array_ok`: whether an array that ends after the required fields leaves the optional
// ones empty (otherwise every field needs its element).
template <class R>
struct RecordTraits;

// Declares a record's traits, inside namespace kestrova::json; its `fields()` are defined in the
// record's source file.
#define KESTROVA_RECORD(Type, ShortArrayOk)                                  \
  template <>                                                                \
  struct RecordTraits<Type> {                                                \
    static constexpr std::string_view name = #Type;                          \
    static constexpr bool short_array_ok = ShortArrayOk;                     \
    static const std::vector<Field<Type>>& fields();                         \
  }


template <class R>
concept IsRecord = requires { RecordTraits<R>::name; };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Every overload is declared first, so that each can call any other whatever the nesting
// (an optional list of records, a map of records holding lists, …).
template <class T>
Result<void> read_into(Source& s, std::optional<T>& out);
template <class T>
Result<void> read_into(Source& s, std::vector<T>& out);
template <IsRecord R>
Result<void> read_into(Source& s, R& out);
template <IsRecord R>
Result<void> read_into(Source& s, std::unordered_map<std::string, R>& out);
template <class T>
nlohmann::ordered_json write_value(const std::optional<T>& v);
template <class T>
nlohmann::ordered_json write_value(const std::vector<T>& v);
template <IsRecord R>
nlohmann::ordered_json write_value(const R& record);
template <IsRecord R>
nlohmann::ordered_json write_value(const std::unordered_map<std::string, R>& v);
template <class T>
void append_value(std::string& out, const std::optional<T>& v);
template <class T>
void append_value(std::string& out, const std::vector<T>& v);
template <IsRecord R>
void append_value(std::string& out, const R& record);
template <IsRecord R>
void append_value(std::string& out, const std::unordered_map<std::string, R>& v);
template <class T>
std::size_t compact_size_hint(const std::optional<T>& v);
template <class T>
std::size_t compact_size_hint(const std::vector<T>& v);
template <IsRecord R>
std::size_t compact_size_hint(const R& record);
template <IsRecord R>
std::size_t compact_size_hint(const std::unordered_map<std::string, R>& v);

// --- reading single values ---------------------------------------------------------------

inline Result<void> fail_type(Source& s, const std::string& found, std::string_view wanted) {
  return fail(s.error("invalid type: " + found + ", expected " + std::string(wanted)));
}

// Consumes the next value when it is a scalar (so a type error reports what it met); for an
// array or object only looks at it.
inline Result<Scalar> take_any_scalar(Source& s, Kind& kind) {
  auto k = s.peek_kind();
  if (!k) return fail(k.error());
  kind = *k;
  if (kind == Kind::Array || kind == Kind::Object) {
    Scalar container;
    container.kind = kind;
    return container;
  }
  return s.take_scalar();
}

inline Result<void> read_into(Source& s, std::string& out) {
  Kind kind{};
  auto v = take_any_scalar(s, kind);
  if (!v) return fail(v.error());
  if (v->kind != Kind::String) return fail_type(s, describe(*v), "a string");
  out = std::move(v->text);
  return {};
}

inline Result<void> read_into(Source& s, bool& out) {
  Kind kind{};
  auto v = take_any_scalar(s, kind);
  if (!v) return fail(v.error());
  if (v->kind != Kind::Bool) return fail_type(s, describe(*v), "a boolean");
  out = v->boolean;
  return {};
}

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else return "i32";
}

template <class T>
  requires(std::same_as<T, std::uint64_t> || std::same_as<T, std::uint32_t> || std::same_as<T, std::uint16_t> ||
           std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t>)
Result<void> read_into(Source& s, T& out) {
  constexpr std::string_view name = integer_name<T>();
  Kind kind{};
  auto v = take_any_scalar(s, kind);
  if (!v) return fail(v.error());
  auto invalid_value = [&](const std::string& found) {
    return fail(s.error("invalid value: " + found + ", expected " + std::string(name)));
  };
  switch (v->kind) {
    case Kind::Unsigned:
      if (v->unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return invalid_value(describe(*v));
      }
      out = static_cast<T>(v->unsigned_value);
      return {};
    case Kind::Signed:
      if constexpr (std::is_signed_v<T>) {
        if (v->signed_value >= std::numeric_limits<T>::min()) {
          out = static_cast<T>(v->signed_value);
          return {};
        }
      }
      return invalid_value(describe(*v));
    default: return fail_type(s, describe(*v), name);
  }
}

inline Result<void> read_into(Source& s, nlohmann::json& out) {
  auto v = s.take_value();
  if (!v) return fail(v.error());
  out = std::move(*v);
  return {};
}

template <class T>
Result<void> read_into(Source& s, std::optional<T>& out) {
  auto k = s.peek_kind();
  if (!k) return fail(k.error());
  if (*k == Kind::Null) {
    auto v = s.take_scalar();
    if (!v) return fail(v.error());
    out.reset();
    return {};
  }
  T value{};
  if (auto r = read_into(s, value); !r) return r;
  out = std::move(value);
  return {};
}

template <IsRecord R>
Result<R> read_record(Source& s);

template <IsRecord R>
Result<void> read_into(Source& s, R& out) {
  auto r = read_record<R>(s);
  if (!r) return fail(r.error());
  out = std::move(*r);
  return {};
}

template <class T>
Result<void> read_into(Source& s, std::vector<T>& out) {
  Kind kind{};
  auto v = take_any_scalar(s, kind);
  if (!v) return fail(v.error());
  if (kind != Kind::Array) return fail_type(s, describe(*v), "a sequence");
  if (auto r = s.begin_array(); !r) return r;
  out.clear();
  while (true) {
    auto more = s.has_next_element();
    if (!more) return fail(more.error());
    if (!*more) break;
    T element{};
    if (auto r = read_into(s, element); !r) return r;
    out.push_back(std::move(element));
  }
  return s.end_array();
}

template <IsRecord R>
Result<void> read_into(Source& s, std::unordered_map<std::string, R>& out) {
  Kind kind{};
  auto v = take_any_scalar(s, kind);
  if (!v) return fail(v.error());
  if (kind != Kind::Object) return fail_type(s, describe(*v), "a map");
  if (auto r = s.begin_object(); !r) return r;
  out.clear();
  while (true) {
    auto key = s.next_key();
    if (!key) return fail(key.error());
    if (!*key) return {};
    auto element = read_record<R>(s);
    if (!element) return fail(element.error());
    out.insert_or_assign(std::move(**key), std::move(*element));  // a repeated key: the later counts
  }
}

// --- writing single values ---------------------------------------------------------------

inline nlohmann::ordered_json write_value(const std::string& v) { return v; }
inline nlohmann::ordered_json write_value(bool v) { return v; }
template <class T>
  requires std::integral<T>
nlohmann::ordered_json write_value(T v) { return v; }
template <IsRecord R>
nlohmann::ordered_json write_value(const R& record);
template <class T>
nlohmann::ordered_json write_value(const std::optional<T>& v) {
  return v ? write_value(*v) : nlohmann::ordered_json(nullptr);
}
template <class T>
nlohmann::ordered_json write_value(const std::vector<T>& v) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : v) out.push_back(write_value(e));
  return out;
}
template <IsRecord R>
nlohmann::ordered_json write_value(const std::unordered_map<std::string, R>& v) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // The keys of a map are unique, so members are appended without the ordered object's search for
  // an equal key, which would make writing n members take n² steps.
  auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
  members.reserve(v.size());
  for (const auto& [k, e] : v) members.emplace_back(k, write_value(e));
  return out;
}
inline nlohmann::ordered_json write_value(const nlohmann::json& v) {
  return nlohmann::ordered_json::parse(to_compact_json(v));
}

// --- writing compact text straight ---------------------------------------------------------
// The same bytes as the compact form of write_value's tree, without building the tree: an answer
// of many thousand records is written once.

inline void append_value(std::string& out, const std::string& v) { append_json_string(out, v); }
inline void append_value(std::string& out, bool v) { out += v ? "true" : "false"; }
template <class T>
  requires std::integral<T>
void append_value(std::string& out, T v) {
  out += std::to_string(v);
}
template <class T>
void append_value(std::string& out, const std::optional<T>& v) {
  if (v) append_value(out, *v);
  else out += "null";
}
template <class T>
void append_value(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ',';
    append_value(out, v[i]);
  }
  out += ']';
}
template <IsRecord R>
void append_value(std::string& out, const std::unordered_map<std::string, R>& v) {
  out += '{';
  bool first = true;
  for (const auto& [k, e] : v) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, k);
    out += ':';
    append_value(out, e);
  }
  out += '}';
}
inline void append_value(std::string& out, const nlohmann::json& v) { out += to_compact_json(v); }

inline std::size_t compact_size_hint(const std::string& v) { return v.size() + 2; }
inline std::size_t compact_size_hint(bool) { return 5; }
template <class T>
  requires std::integral<T>
std::size_t compact_size_hint(T) {
  return 20;
}
inline std::size_t compact_size_hint(const nlohmann::json&) { return 0; }  // free-form: left to grow
template <class T>
std::size_t compact_size_hint(const std::optional<T>& v) {
  return v ? compact_size_hint(*v) : 4;
}
template <class T>
std::size_t compact_size_hint(const std::vector<T>& v) {
  std::size_t size = 2;
  for (const auto& e : v) size += compact_size_hint(e) + 1;
  return size;
}
template <IsRecord R>
std::size_t compact_size_hint(const std::unordered_map<std::string, R>& v) {
  std::size_t size = 2;
  for (const auto& [k, e] : v) size += k.size() + 4 + compact_size_hint(e);
  return size;
}

// --- records -----------------------------------------------------------------------------

template <class R, class T>
Field<R> field(std::string_view key, T R::*member) {
  return Field<R>{
      key,
      !IsOptional<T>::value,
      [member](Source& s, R& r) { return read_into(s, r.*member); },
      [member, key](const R& r, nlohmann::ordered_json& out) { out[std::string(key)] = write_value(r.*member); },
      [member](const R& r, std::string& out) { append_value(out, r.*member); },
      [member](const R& r) { return compact_size_hint(r.*member); },
  };
}

// A record read together with the members its fields do not name, kept as a generic reading of
// the same text keeps them (an object, null when there are none; a repeated member: the later
// counts). Reads and fails exactly as the record alone does; one reading gives both.
template <class R>
struct WithOtherMembers {
  R record;
  nlohmann::json other_members;
};

template <class R>
struct RecordTraits<WithOtherMembers<R>> {
  static constexpr std::string_view name = RecordTraits<R>::name;
  static constexpr bool short_array_ok = RecordTraits<R>::short_array_ok;
  static const std::vector<Field<WithOtherMembers<R>>>& fields() {
    static const std::vector<Field<WithOtherMembers<R>>> f = [] {
      std::vector<Field<WithOtherMembers<R>>> out;
      for (const Field<R>& inner : RecordTraits<R>::fields()) {
        out.push_back({inner.key, inner.required,
                       [read = inner.read](Source& s, WithOtherMembers<R>& r) { return read(s, r.record); },
                       [write = inner.write](const WithOtherMembers<R>& r, nlohmann::ordered_json& o) { write(r.record, o); },
                       [append = inner.append](const WithOtherMembers<R>& r, std::string& o) { append(r.record, o); },
                       [hint = inner.size_hint](const WithOtherMembers<R>& r) { return hint(r.record); }});
      }
      return out;
    }();
    return f;
  }
};

template <class R>
struct KeepsOtherMembers : std::false_type {};
template <class R>
struct KeepsOtherMembers<WithOtherMembers<R>> : std::true_type {};

template <IsRecord R>
std::string record_expected_text() {
  return "struct " + std::string(RecordTraits<R>::name);
}

template <IsRecord R>
Result<R> read_record(Source& s) {
  const auto& fields = RecordTraits<R>::fields();
  Kind kind{};
  auto v = take_any_scalar(s, kind);
  if (!v) return fail(v.error());
  R record{};
  if (kind == Kind::Object) {
    if (auto r = s.begin_object(); !r) return fail(r.error());
    std::vector<bool> seen(fields.size(), false);
    while (true) {
      auto key = s.next_key();
      if (!key) return fail(key.error());
      if (!*key) break;
      std::size_t i = 0;
      while (i < fields.size() && fields[i].key != **key) ++i;
      if (i == fields.size()) {
        if constexpr (KeepsOtherMembers<R>::value) {
          auto value = s.take_value();
          if (!value) return fail(value.error());
          record.other_members[**key] = std::move(*value);
        } else if (auto r = s.skip_value(); !r) {
          return fail(r.error());
        }
        continue;
      }
      if (seen[i]) return fail(s.error("duplicate field `" + **key + "`"));
      seen[i] = true;
      if (auto r = fields[i].read(s, record); !r) return fail(r.error());
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].required) return fail(s.error("missing field `" + std::string(fields[i].key) + "`"));
    }
    return record;
  }
  if (kind == Kind::Array) {
    if (auto r = s.begin_array(); !r) return fail(r.error());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto more = s.has_next_element();
      if (!more) return fail(more.error());
      if (!*more) {
        bool rest_optional = true;
        for (std::size_t j = i; j < fields.size(); ++j) rest_optional = rest_optional && !fields[j].required;
        if (RecordTraits<R>::short_array_ok && rest_optional) break;
        return fail(s.error("invalid length " + std::to_string(i) + ", expected " + record_expected_text<R>() +
                            " with " + std::to_string(fields.size()) + " elements"));
      }
      if (auto r = fields[i].read(s, record); !r) return fail(r.error());
    }
    if (auto r = s.end_array(); !r) return fail(r.error());
    return record;
  }
  return fail(s.error("invalid type: " + describe(*v) + ", expected " + record_expected_text<R>()));
}

template <IsRecord R>
nlohmann::ordered_json write_value(const R& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& f : RecordTraits<R>::fields()) f.write(record, out);
  return out;
}

template <IsRecord R>
std::size_t compact_size_hint(const R& record) {
  std::size_t size = 2;
  for (const auto& f : RecordTraits<R>::fields()) size += f.key.size() + 4 + f.size_hint(record);
  return size;
}

template <IsRecord R>
void append_value(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  for (const auto& f : RecordTraits<R>::fields()) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, f.key);
    out += ':';
    f.append(record, out);
  }
  out += '}';
}

// --- entry points ------------------------------------------------------------------------

// A record (or list, or any readable type) from a parsed value: errors carry no position.
template <class T>
Result<T> read_from_value(const nlohmann::json& value) {
  ValueSource source(value);
  T out{};
  if (auto r = read_into(source, out); !r) return fail(r.error());
  return out;
}

// A record (or list) from JSON text: errors end with " at line L column C"; only whitespace
// may follow the document. The caller checks that the text is UTF-8.
template <class T>
Result<T> read_from_text(std::string_view text) {
  TextSource source(text);
  T out{};
  if (auto r = read_into(source, out); !r) return fail(r.error());
  if (auto r = source.finish(); !r) return fail(r.error());
  return out;
}

template <class T>
std::string write_compact(const T& value) {
  std::string out;
  // Room for the whole text at once: growing a text of megabytes step by step costs more than
  // writing it.
  out.reserve(compact_size_hint(value));
  append_value(out, value);
  return out;
}

template <class T>
std::string write_pretty(const T& value) {
  return to_pretty_json(write_value(value));
}

}  // namespace kestrova::json
