#include "ctx/json.h"

#include <algorithm>
#include <iterator>

namespace tolvane {
namespace {

// Walks the text for the parser and remembers how far it has read, so each
// token can carry the position at which it ended.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char* base = nullptr;
  size_t* consumed = nullptr;

  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    ++p;
    if (consumed) *consumed = static_cast<size_t>(p - base);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p == o.p; }
  bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

class TapeBuilder {
 public:
  TapeBuilder(Tape& tape, const size_t& consumed) : tape_(tape), consumed_(consumed) {}

  bool null() { return push(Token{Tok::Null}); }
  bool boolean(bool v) {
    Token t{Tok::Bool};
    t.boolean = v;
    return push(std::move(t));
  }
  bool number_integer(int64_t v) {
    Token t{Tok::Int};
    t.i = v;
    return push_number(std::move(t));
  }
  bool number_unsigned(uint64_t v) {
    Token t{Tok::UInt};
    t.u = v;
    return push_number(std::move(t));
  }
  bool number_float(double v, const std::string& written) {
    Token t{Tok::Float};
    t.f = v;
    t.s = written;
    return push_number(std::move(t));
  }
  bool string(std::string& v) {
    Token t{Tok::String};
    t.s = std::move(v);
    return push(std::move(t));
  }
  bool binary(Json::binary_t&) { return false; }
  bool key(std::string& v) {
    Token t{Tok::Key};
    t.s = std::move(v);
    return push(std::move(t));
  }
  bool start_object(size_t) { return open(Tok::ObjectStart); }
  bool end_object() { return close(Tok::ObjectEnd); }
  bool start_array(size_t) { return open(Tok::ArrayStart); }
  bool end_array() { return close(Tok::ArrayEnd); }
  bool parse_error(size_t position, const std::string& last_token, const nlohmann::detail::exception& ex);

  const std::optional<std::string>& error() const { return error_; }

 private:
  bool push(Token t) {
    t.offset = consumed_;
    tape_.tokens.push_back(std::move(t));
    note_if_whole();
    return true;
  }
  // The parser reads one character past a number to find its end, unless
  // the number ends the text; the number's position is its last character.
  // A number always ends in a digit, so a last character read that is not
  // one was that look-ahead. A digit can follow a whole number only right
  // after a zero ("01" is 0, then 1).
  bool push_number(Token t) {
    std::string_view text = tape_.text;
    size_t end = std::min(consumed_, text.size());
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool zero = (t.kind == Tok::Int && t.i == 0) || (t.kind == Tok::UInt && t.u == 0);
    bool read_past = end < text.size() || (end > 0 && !digit(text[end - 1])) ||
                     (zero && end >= 2 && text[end - 2] == '0' && digit(text[end - 1]));
    if (read_past && end > 0) --end;
    t.offset = end;
    tape_.tokens.push_back(std::move(t));
    note_if_whole();
    return true;
  }
  // Once the outermost value is complete, anything the parser still meets
  // is trailing; root_end_ is where that value's last character ends.
  void note_if_whole() {
    if (depth_ == 0) {
      whole_ = true;
      root_end_ = tape_.tokens.back().offset;
    }
  }
  bool open(Tok kind) {
    if (++depth_ > kMaxJsonDepth) {
      error_ = "recursion limit exceeded" + position_suffix();
      return false;
    }
    open_.push_back(tape_.tokens.size());
    return push(Token{kind});
  }
  bool close(Tok kind) {
    --depth_;
    size_t start = open_.back();
    open_.pop_back();
    tape_.tokens[start].end = tape_.tokens.size();
    return push(Token{kind});
  }
  std::string position_suffix() const;

  Tape& tape_;
  const size_t& consumed_;
  int depth_ = 0;
  std::vector<size_t> open_;
  bool whole_ = false;
  size_t root_end_ = 0;
  std::optional<std::string> error_;
};

// " at line L column C" for the character that ends at `end` (the last one
// read, `end` counting bytes from the start): L counts from 1, C counts the
// characters of that line up to and including it. A line feed is the last
// character of the line it ends, so an error found at one points at the end
// of that line. With nothing read (end 0): line 1 column 0.
std::string line_column(std::string_view text, size_t end) {
  end = std::min(end, text.size());
  size_t line = 1, column = 0;
  for (size_t i = 0; i < end; ++i) {
    if (i > 0 && text[i - 1] == '\n') {
      ++line;
      column = 0;
    }
    ++column;
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How many tokens the text makes if it is valid JSON, from one quick pass:
// a string, number or literal is one token, an object or array two. The
// tape is then allocated once; grown by doubling it would move every token
// made so far each time and touch twice the memory (a settings.json whose
// "ui" block holds 100,000 members makes 230,000 tokens of 80 bytes). Text
// that is not JSON only makes the count wrong, and the reservation is held
// to half a token per byte of text, as many as a list of digits makes.
size_t expected_tokens(std::string_view text) {
  size_t count = 0;
  bool in_string = false;
  char before = ',';  // the last character outside strings and white space
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (is_space(c)) continue;
    if (c == '"') {
      in_string = true;
      ++count;
    } else if (c == '{' || c == '[') {
      count += 2;
    } else if (c != '}' && c != ']' && c != ',' && c != ':' &&
               (before == ',' || before == ':' || before == '[' || before == '{')) {
      ++count;  // the first character of a number or literal
    }
    before = c;
  }
  return std::min(count, text.size() / 2 + 1);
}

// The library's message for a syntax error, reduced to what went wrong:
// "[json.exception.parse_error.101] parse error at line 1, column 3: syntax
// error while parsing value - invalid literal; last read: 'tru'" becomes
// "invalid literal". The excerpt goes because it repeats the text, which may
// hold a secret (a token in a service reply); the reader adds its own
// position. "'[', '{', or a literal" reads as "value".
std::string reduce_library_message(std::string what, const std::string& last_token) {
  auto drop_through = [&](std::string_view prefix, std::string_view until) {
    if (what.rfind(prefix, 0) != 0) return;
    size_t at = what.find(until);
    if (at != std::string::npos) what.erase(0, at + until.size());
  };
  drop_through("[json.exception.", "] ");
  drop_through("parse error", ": ");
  drop_through("syntax error", " - ");
  for (std::string_view lead : {"; last read: ", " parsing "}) {
    std::string excerpt = std::string(lead) + "'" + last_token + "'";
    size_t at = what.find(excerpt);
    if (at != std::string::npos) what.erase(at, excerpt.size());
  }
  // Should the excerpt differ from the token given, the rest of the message
  // goes with it rather than let any of the text through.
  size_t at = what.find("; last read: ");
  if (at != std::string::npos) what.erase(at);
  const std::string any_value = "'[', '{', or a literal";
  at = what.find(any_value);
  if (at != std::string::npos) what.replace(at, any_value.size(), "value");
  return what;
}

// What the reader says about malformed text, always followed by the
// position of one character:
// - "trailing characters": something other than white space after the whole
//   value; at the first such character.
// - "trailing comma": a comma right before a closing bracket or brace
//   (white space between allowed); at the comma.
// - otherwise the library's words (see reduce_library_message), at the last
//   character it read: the end of the unexpected token, or the character at
//   which a malformed one went wrong; at the end of the text when it ended
//   too soon.
bool TapeBuilder::parse_error(size_t position, const std::string& last_token,
                              const nlohmann::detail::exception& ex) {
  std::string_view text = tape_.text;
  if (whole_) {
    size_t first = root_end_;
    while (first < text.size() && is_space(text[first])) ++first;
    error_ = "trailing characters" + line_column(text, first + 1);
    return false;
  }
  // The library counts the end of the text as one more character read.
  size_t end = std::min(position, text.size());
  std::string what = reduce_library_message(ex.what(), last_token);
  if (what.rfind("unexpected ']'", 0) == 0 || what.rfind("unexpected '}'", 0) == 0) {
    size_t before = end > 0 ? end - 1 : 0;  // the bracket
    while (before > 0 && is_space(text[before - 1])) --before;
    if (before > 0 && text[before - 1] == ',') {
      error_ = "trailing comma" + line_column(text, before);
      return false;
    }
  }
  error_ = std::move(what) + line_column(text, end);
  return false;
}

std::string TapeBuilder::position_suffix() const { return line_column(tape_.text, consumed_); }

void emit_value(const Json& v, std::vector<Token>& out) {
  switch (v.type()) {
    case Json::value_t::object: {
      size_t start = out.size();
      out.push_back(Token{Tok::ObjectStart});
      for (auto it = v.begin(); it != v.end(); ++it) {
        Token k{Tok::Key};
        k.s = it.key();
        out.push_back(std::move(k));
        emit_value(it.value(), out);
      }
      out[start].end = out.size();
      out.push_back(Token{Tok::ObjectEnd});
      break;
    }
    case Json::value_t::array: {
      size_t start = out.size();
      out.push_back(Token{Tok::ArrayStart});
      for (const Json& e : v) emit_value(e, out);
      out[start].end = out.size();
      out.push_back(Token{Tok::ArrayEnd});
      break;
    }
    case Json::value_t::string: {
      Token t{Tok::String};
      t.s = v.get_ref<const std::string&>();
      out.push_back(std::move(t));
      break;
    }
    case Json::value_t::boolean: {
      Token t{Tok::Bool};
      t.boolean = v.get<bool>();
      out.push_back(std::move(t));
      break;
    }
    case Json::value_t::number_integer: {
      Token t{Tok::Int};
      t.i = v.get<int64_t>();
      out.push_back(std::move(t));
      break;
    }
    case Json::value_t::number_unsigned: {
      Token t{Tok::UInt};
      t.u = v.get<uint64_t>();
      out.push_back(std::move(t));
      break;
    }
    case Json::value_t::number_float: {
      Token t{Tok::Float};
      t.f = v.get<double>();
      t.s = v.dump();
      out.push_back(std::move(t));
      break;
    }
    default:
      out.push_back(Token{Tok::Null});
      break;
  }
}

}  // namespace

Result<Tape> parse_tape(std::string_view text) {
  Tape tape;
  tape.text = text;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return Error("expected value at line 1 column 1");
  }
  tape.tokens.reserve(expected_tokens(text));
  size_t consumed = 0;
  CountingIterator first{text.data(), text.data(), &consumed};
  CountingIterator last{text.data() + text.size(), text.data(), nullptr};
  TapeBuilder builder(tape, consumed);
  bool parsed = Json::sax_parse(first, last, &builder, Json::input_format_t::json, true, false);
  if (!parsed || builder.error()) {
    return Error(builder.error().value_or("invalid JSON" + line_column(text, consumed)));
  }
  return tape;
}

Tape tape_from_value(const Json& value) {
  Tape tape;
  emit_value(value, tape.tokens);
  return tape;
}

Json value_from_tape(const Tape& tape, size_t& i) {
  const Token& t = tape.tokens[i++];
  switch (t.kind) {
    case Tok::ObjectStart: {
      Json obj = Json::object();
      while (tape.tokens[i].kind != Tok::ObjectEnd) {
        const std::string& key = tape.tokens[i++].s;
        obj[key] = value_from_tape(tape, i);
      }
      ++i;
      return obj;
    }
    case Tok::ArrayStart: {
      Json arr = Json::array();
      while (tape.tokens[i].kind != Tok::ArrayEnd) arr.push_back(value_from_tape(tape, i));
      ++i;
      return arr;
    }
    case Tok::String:
      return t.s;
    case Tok::Int:
      return t.i;
    case Tok::UInt:
      return t.u;
    case Tok::Float:
      return t.f;
    case Tok::Bool:
      return t.boolean;
    default:
      return nullptr;
  }
}

Result<Json> parse_json(std::string_view text) {
  TRY(Tape tape, parse_tape(text));
  size_t i = 0;
  return value_from_tape(tape, i);
}

const Json* json_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> json_text(const Json& object, const char* key) {
  const Json* v = json_member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  auto cont = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = cont(i + 1) ? 2 : 0;
    } else if (c >= 0xE0 && c <= 0xEF) {
      unsigned char c1 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      bool first_ok = (c == 0xE0) ? (c1 >= 0xA0 && c1 <= 0xBF) : (c == 0xED) ? (c1 >= 0x80 && c1 <= 0x9F) : cont(i + 1);
      len = first_ok && cont(i + 2) ? 3 : 0;
    } else if (c >= 0xF0 && c <= 0xF4) {
      unsigned char c1 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      bool first_ok = (c == 0xF0) ? (c1 >= 0x90 && c1 <= 0xBF) : (c == 0xF4) ? (c1 >= 0x80 && c1 <= 0x8F) : cont(i + 1);
      len = first_ok && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string compact_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
std::string compact_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
std::string pretty_text(const OrderedJson& value) {
  return value.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

namespace {
// A member whose key the object does not hold yet. A stored-order object's
// own insertion compares the key with every member before it, so filling
// one member by member costs n^2 / 2 comparisons (seconds for a "ui" block
// of 100,000 members); appending to its list of members costs nothing.
void add_new_member(OrderedJson::object_t& members, const std::string& key, OrderedJson value) {
  static_cast<OrderedJson::object_t::Container&>(members).emplace_back(key, std::move(value));
}
void add_new_member(Json::object_t& members, const std::string& key, Json value) {
  members.emplace(key, std::move(value));
}

// The same value in the other kind of object: sorted keys or stored order.
// The keys of an object are unique already, whichever kind it is.
template <class To, class From>
To convert_value(const From& value) {
  switch (value.type()) {
    case From::value_t::object: {
      To out = To::object();
      auto& members = out.template get_ref<typename To::object_t&>();
      if constexpr (std::is_same_v<To, OrderedJson>) members.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) {
        add_new_member(members, it.key(), convert_value<To>(it.value()));
      }
      return out;
    }
    case From::value_t::array: {
      To out = To::array();
      for (const From& e : value) out.push_back(convert_value<To>(e));
      return out;
    }
    case From::value_t::string:
      return value.template get_ref<const std::string&>();
    case From::value_t::boolean:
      return value.template get<bool>();
    case From::value_t::number_integer:
      return value.template get<int64_t>();
    case From::value_t::number_unsigned:
      return value.template get<uint64_t>();
    case From::value_t::number_float:
      return value.template get<double>();
    default:
      return nullptr;
  }
}
}  // namespace

OrderedJson to_ordered(const Json& value) { return convert_value<OrderedJson>(value); }
Json to_sorted(const OrderedJson& value) { return convert_value<Json>(value); }

// ---- JsonReader ----

void JsonReader::skip_value() {
  const Token& t = tape_.tokens[pos_];
  if (t.kind == Tok::ObjectStart || t.kind == Tok::ArrayStart) {
    pos_ = t.end + 1;
  } else {
    ++pos_;
  }
}

Error JsonReader::error(std::string message) const {
  if (!tape_.text.empty()) {
    size_t at = pos_ < tape_.tokens.size() ? tape_.tokens[pos_].offset : tape_.text.size();
    message += line_column(tape_.text, at);
  }
  return Error(std::move(message));
}

Error JsonReader::trailing() const {
  std::string message = "trailing characters";
  if (!tape_.text.empty() && pos_ > 0 && pos_ < tape_.tokens.size()) {
    // The value under the reader starts after the end of the token before
    // it and the white space and one comma that follow.
    std::string_view text = tape_.text;
    size_t first = tape_.tokens[pos_ - 1].offset;
    auto skip_space = [&] {
      while (first < text.size() && is_space(text[first])) ++first;
    };
    skip_space();
    if (first < text.size() && text[first] == ',') ++first;
    skip_space();
    message += line_column(text, first + 1);
  }
  return Error(std::move(message));
}

std::string JsonReader::describe() const {
  const Token& t = tape_.tokens[pos_];
  switch (t.kind) {
    case Tok::ObjectStart:
      return "map";
    case Tok::ArrayStart:
      return "sequence";
    case Tok::String:
      return "string " + compact_text(Json(t.s));
    case Tok::Int:
      return "integer `" + std::to_string(t.i) + "`";
    case Tok::UInt:
      return "integer `" + std::to_string(t.u) + "`";
    case Tok::Float:
      return "floating point `" + t.s + "`";
    case Tok::Bool:
      return std::string("boolean `") + (t.boolean ? "true" : "false") + "`";
    case Tok::Null:
      return "null";
    default:
      return "unexpected token";
  }
}

Error JsonReader::invalid_type(std::string_view expected) const {
  return error("invalid type: " + describe() + ", expected " + std::string(expected));
}
Error JsonReader::invalid_value(std::string_view expected) const {
  return error("invalid value: " + describe() + ", expected " + std::string(expected));
}

Result<std::string> JsonReader::string() {
  const Token& t = peek();
  if (t.kind != Tok::String) return invalid_type("a string");
  ++pos_;
  return t.s;
}

Result<std::optional<std::string>> JsonReader::optional_string() {
  if (peek().kind == Tok::Null) {
    ++pos_;
    return std::optional<std::string>();
  }
  TRY(std::string s, string());
  return std::optional<std::string>(std::move(s));
}

Result<bool> JsonReader::boolean() {
  const Token& t = peek();
  if (t.kind != Tok::Bool) return invalid_type("a boolean");
  ++pos_;
  return t.boolean;
}

Result<uint64_t> JsonReader::unsigned_int(uint64_t max, std::string_view type_name) {
  const Token& t = peek();
  if (t.kind == Tok::UInt) {
    if (t.u > max) return invalid_value(type_name);
    ++pos_;
    return t.u;
  }
  if (t.kind == Tok::Int) {
    if (t.i < 0) return invalid_value(type_name);
    if (static_cast<uint64_t>(t.i) > max) return invalid_value(type_name);
    ++pos_;
    return static_cast<uint64_t>(t.i);
  }
  return invalid_type(type_name);
}

Result<int64_t> JsonReader::signed_int(std::string_view type_name) {
  const Token& t = peek();
  if (t.kind == Tok::Int) {
    ++pos_;
    return t.i;
  }
  if (t.kind == Tok::UInt) {
    if (t.u > static_cast<uint64_t>(INT64_MAX)) return invalid_value(type_name);
    ++pos_;
    return static_cast<int64_t>(t.u);
  }
  return invalid_type(type_name);
}

Json JsonReader::value() { return value_from_tape(tape_, pos_); }

}  // namespace tolvane
