// The back end's one JSON reader and writer. Text is parsed once into a tape
// of tokens (strict JSON, at most 127 levels of nesting, positions kept);
// typed records are read from the tape by exact field rules; free values are
// nlohmann::json with sorted object keys. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctx/result.h"

namespace tolvane {

using Json = nlohmann::json;                // free values, keys sorted
using OrderedJson = nlohmann::ordered_json;  // records written in stored order

inline constexpr int kMaxJsonDepth = 127;

enum class Tok : uint8_t { ObjectStart, ObjectEnd, ArrayStart, ArrayEnd, Key, String, Int, UInt, Float, Bool, Null };

struct Token {
  explicit Token(Tok k) : kind(k) {}
  Tok kind;
  bool boolean = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  std::string s;    // key or string text; the written number for Float
  size_t end = 0;   // for a start token: index of its matching end token
  size_t offset = 0;  // bytes of text consumed when the token was read
};

struct Tape {
  std::vector<Token> tokens;
  std::string_view text;  // empty for a tape made from a value: no positions
};

// Strict parse of one whole document: white space may surround the value,
// nothing else. A byte-order mark is refused. Errors end in " at line L
// column C": "trailing characters", "trailing comma", "recursion limit
// exceeded", or the parser's own words ("invalid literal", "unexpected '}';
// expected value"), never an excerpt of the text.
Result<Tape> parse_tape(std::string_view text);
// The tape of an already parsed value (for the same record readers).
Tape tape_from_value(const Json& value);
// Free value from text: parse_tape, then the value (a repeated key keeps its last value).
Result<Json> parse_json(std::string_view text);
Json value_from_tape(const Tape& tape, size_t& index);

// Members of free values from outside (service replies, command
// arguments): a value that is not an object, or a missing key, gives none.
const Json* json_member(const Json& object, const char* key);
// The member when it is a string; a missing key or another type gives none.
std::optional<std::string> json_text(const Json& object, const char* key);

// The text as valid UTF-8: each invalid sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view text);

// Compact text, keys in the order of the value, invalid UTF-8 replaced.
std::string compact_text(const Json& value);
std::string compact_text(const OrderedJson& value);
// Two-space layout: one member per line, ": " after keys, {} and [] when
// empty, no line break after the last brace.
std::string pretty_text(const OrderedJson& value);
OrderedJson to_ordered(const Json& value);
Json to_sorted(const OrderedJson& value);

// Pull reader over a tape with the exact field rules of the back end's records.
class JsonReader {
 public:
  explicit JsonReader(const Tape& tape) : tape_(tape) {}

  const Token& peek() const { return tape_.tokens[pos_]; }
  bool at_end() const { return pos_ >= tape_.tokens.size(); }
  void advance() { ++pos_; }
  void skip_value();

  // An error about the value under the reader, with " at line L column C"
  // when the tape came from text.
  Error error(std::string message) const;
  Error invalid_type(std::string_view expected) const;
  Error invalid_value(std::string_view expected) const;
  // "trailing characters" for a value that follows one already whole (an
  // element past a record's last field), at its first character.
  Error trailing() const;
  // How the value under the reader is described in an error.
  std::string describe() const;

  Result<std::string> string();
  Result<std::optional<std::string>> optional_string();  // null is absent
  Result<bool> boolean();
  Result<uint64_t> unsigned_int(uint64_t max, std::string_view type_name);
  Result<int64_t> signed_int(std::string_view type_name);
  // Any value, kept as it is (a repeated key keeps its last value).
  Json value();

 private:
  const Tape& tape_;
  size_t pos_ = 0;
};

// One member of a record: its key, how to read it into the record, and what
// an absent member means. InArray: may be absent from the object form, but
// the array form must give it (null if need be).
enum class Presence { Default, Required, InArray };
template <class T>
struct FieldSpec {
  std::string_view key;
  Status (*read)(JsonReader&, T&);
  Presence presence = Presence::Default;
};

template <class>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Record = T;
  using Value = V;
};

// Reads one member of a record by its type: text, optional text (null is
// absent), boolean, or an integer within its type's range.
template <auto Member>
Status read_field(JsonReader& r, typename MemberOf<decltype(Member)>::Record& out) {
  using V = typename MemberOf<decltype(Member)>::Value;
  if constexpr (std::is_same_v<V, std::string>) {
    TRY(out.*Member, r.string());
  } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
    TRY(out.*Member, r.optional_string());
  } else if constexpr (std::is_same_v<V, bool>) {
    TRY(out.*Member, r.boolean());
  } else if constexpr (std::is_same_v<V, uint32_t>) {
    TRY(uint64_t v, r.unsigned_int(UINT32_MAX, "uint32_t"));
    out.*Member = static_cast<uint32_t>(v);
  } else if constexpr (std::is_same_v<V, uint64_t>) {
    TRY(out.*Member, r.unsigned_int(UINT64_MAX, "uint64_t"));
  } else if constexpr (std::is_same_v<V, int64_t>) {
    TRY(out.*Member, r.signed_int("int64_t"));
  } else {
    static_assert(sizeof(V) == 0, "no reader for this member type");
  }
  return ok();
}

// Reads a record given as an object (keys exact, unknown keys skipped, a key
// twice is an error) or as an array of its fields in declared order. The
// record starts from its defaults; a failure returns no partial record. An
// array longer than the record is "trailing characters".
template <class T>
Status read_record(JsonReader& r, std::string_view name, std::span<const FieldSpec<T>> fields, T& out) {
  const Token& start = r.peek();
  if (start.kind == Tok::ObjectStart) {
    std::vector<bool> seen(fields.size(), false);
    r.advance();
    while (r.peek().kind != Tok::ObjectEnd) {
      const std::string& key = r.peek().s;
      size_t i = 0;
      while (i < fields.size() && fields[i].key != key) ++i;
      if (i < fields.size() && seen[i]) return r.error("duplicate field `" + key + "`");
      r.advance();
      if (i == fields.size()) {
        r.skip_value();
        continue;
      }
      seen[i] = true;
      TRY_STATUS(fields[i].read(r, out));
    }
    r.advance();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].presence == Presence::Required)
        return r.error("missing field `" + std::string(fields[i].key) + "`");
    }
    return ok();
  }
  if (start.kind == Tok::ArrayStart) {
    r.advance();
    size_t n = 0;
    while (r.peek().kind != Tok::ArrayEnd) {
      if (n == fields.size()) return r.trailing();
      TRY_STATUS(fields[n].read(r, out));
      ++n;
    }
    for (size_t i = n; i < fields.size(); ++i) {
      if (fields[i].presence != Presence::Default)
        return r.error("invalid length " + std::to_string(n) + ", expected struct " + std::string(name) +
                       " with " + std::to_string(fields.size()) +
                       (fields.size() == 1 ? " element" : " elements"));
    }
    r.advance();
    return ok();
  }
  return r.invalid_type("struct " + std::string(name));
}

// A whole document of one record: text parsed strictly, then read.
template <class T>
Result<T> record_from_text(std::string_view text, Status (*read)(JsonReader&, T&)) {
  TRY(Tape tape, parse_tape(text));
  JsonReader r(tape);
  T out{};
  TRY_STATUS(read(r, out));
  return out;
}
template <class T>
Result<T> record_from_value(const Json& value, Status (*read)(JsonReader&, T&)) {
  Tape tape = tape_from_value(value);
  JsonReader r(tape);
  T out{};
  TRY_STATUS(read(r, out));
  return out;
}

}  // namespace tolvane
