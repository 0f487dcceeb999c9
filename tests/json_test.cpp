/*
 * Tests the JSON layer and the event queue. parse_tape and parse_json must accept only strict
 * single documents and report faults in plain words with a line and column. The tests also check
 * record reading through a FieldSpec table, JsonReader's description of a value of the wrong kind,
 * lossy_utf8 replacement, and conversion between sorted Json and stored-order OrderedJson. They
 * confirm that a tape is allocated once. The last two tests share the process-wide event queue, so
 * each drains it with pop_event first and then expects exactly its own events.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ctx/event_queue.h"
#include "ctx/json.h"

using namespace tolvane;

namespace {
// nested(depth) gives depth opening brackets followed by as many closing ones, so nested(3) is
// "[[[]]]" and depth counts nested arrays.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

TEST(Json, StrictDocumentRules) {
  struct Row {
    const char* name;
    std::string text;
    bool ok;
  };
  // The last two rows pin the nesting limit: 127 nested arrays parse and 128 do not. The other
  // rows reject a second value, a trailing comma, a comment, a leading byte-order mark and invalid
  // UTF-8 inside a string, while white space on either side of the value is allowed.
  const Row rows[] = {
      {"object", "{\"a\":1}", true},
      {"white space around", " \t\r\n{}\n ", true},
      {"empty text", "", false},
      {"second value", "{} {}", false},
      {"trailing comma", "{\"a\":1,}", false},
      {"comment", "{} // x", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"invalid UTF-8 in string", "\"\xC3\x28\"", false},
      {"127 levels", nested(127), true},
      {"128 levels", nested(128), false},
  };
  for (const Row& r : rows) {
    // Only ok() is compared here; the row's name is streamed so a failure says which rule broke.
    EXPECT_EQ(parse_tape(r.text).ok(), r.ok) << r.name;
  }
}

TEST(Json, ErrorsCarryLineAndColumn) {
  // A line feed is the last character of the line it ends.
  auto bad = parse_json("{\n  \"a\": tru\n}");
  ASSERT_FALSE(bad.ok());
  // Column 11 is the line feed after "tru": the two spaces, the three characters of the key, the
  // colon and the space fill columns 1 to 7, and "tru" fills 8 to 10.
  EXPECT_EQ(bad.error().text(), "invalid literal at line 2 column 11");

  auto late = parse_json("[1,\n 2,\n 3 4]");
  ASSERT_FALSE(late.ok());
  // In " 3 4]" the second number starts at column 4, so the error points at the token that should
  // have been a separator.
  EXPECT_EQ(late.error().text(), "unexpected number literal; expected ']' at line 3 column 4");

  auto deep = parse_json(nested(200));
  ASSERT_FALSE(deep.ok());
  // Column 128 is the 128th opening bracket, the first one past the 127 levels that
  // StrictDocumentRules accepts.
  EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 128");
}

// Malformed text is named in the reader's own words, never with the
// parser's prefix or an excerpt of the text (a reply may carry a token).
TEST(Json, SyntaxErrorTexts) {
  struct Row {
    const char* name;
    std::string text;
    const char* error;
  };
  // Columns count from 1 and name where the fault was seen. "{} {}" reports column 4, the second
  // brace. "[1, ]" and "[1,\n]" both report column 3, the comma itself, whatever white space
  // follows it. The empty text reports column 0 because no character was read.
  const Row rows[] = {
      {"second value", "{} {}", "trailing characters at line 1 column 4"},
      {"letter after the value", "{}x", "trailing characters at line 1 column 3"},
      {"number after an array", "[1] 2", "trailing characters at line 1 column 5"},
      {"sign after a number", "1+", "trailing characters at line 1 column 2"},
      {"trailing comma in an array", "[1,]", "trailing comma at line 1 column 3"},
      {"trailing comma in an object", "{\"a\":1,}", "trailing comma at line 1 column 7"},
      {"space before the bracket", "[1, ]", "trailing comma at line 1 column 3"},
      {"line break before the bracket", "[1,\n]", "trailing comma at line 1 column 3"},
      {"broken literal", "[true, fals]", "invalid literal at line 1 column 12"},
      {"unexpected character", "{\"a\":}", "unexpected '}'; expected value at line 1 column 6"},
      {"missing colon", "{\"a\" 1}", "unexpected number literal; expected ':' at line 1 column 6"},
      {"unquoted key", "{a:1}", "invalid literal; expected string literal at line 1 column 2"},
      {"unterminated string", "{\"token\":\"abc", "invalid string: missing closing quote at line 1 column 13"},
      {"number too large", "[1e999]", "number overflow at line 1 column 6"},
      {"text ends early", "[1,", "unexpected end of input; expected value at line 1 column 3"},
      {"empty text", "", "unexpected end of input; expected value at line 1 column 0"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const Row& r : rows) {
    auto v = parse_tape(r.text);
    ASSERT_FALSE(v.ok()) << r.name;
    const std::string& text = v.error().text();
    EXPECT_EQ(text, r.error) << r.name;
    // When the exact match above passes, these phrases are already absent; this loop still names
    // which one leaked when the text differs.
    for (const char* words : {"parse error", "syntax error", "last read"})
      EXPECT_EQ(text.find(words), std::string::npos) << r.name << ": " << text;
  }
}

namespace {
struct Pair {
  std::string name;
  uint32_t size = 0;
};
// Each key is bound to a Pair member through read_field. Only "name" is marked Presence::Required;
// "size" is given no presence.
const FieldSpec<Pair> kPairFields[] = {
    {"name", read_field<&Pair::name>, Presence::Required},
    {"size", read_field<&Pair::size>},
};
// Adapts read_record to the callback shape that record_from_text takes, passing "Pair" as the
// record's name.
Status read_pair(JsonReader& r, Pair& out) { return read_record<Pair>(r, "Pair", kPairFields, out); }
}  // namespace

// An array form longer than the record is trailing, at the first element too many.
TEST(Json, RecordArrayWithTooManyElements) {
  struct Row {
    const char* name;
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"one element too many", R"(["a", 1, true])", "trailing characters at line 1 column 10"},
      {"a record too many", "[\"a\",1,\n  {\"x\": 2}]", "trailing characters at line 2 column 3"},
  };
  for (const Row& r : rows) {
    auto v = record_from_text<Pair>(r.text, read_pair);
    ASSERT_FALSE(v.ok()) << r.name;
    EXPECT_EQ(v.error().text(), r.error) << r.name;
  }
  // The two elements fill the fields in declaration order, name then size, so size reads 1.
  auto whole = record_from_text<Pair>(R"(["a", 1])", read_pair);
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(whole->size, 1u);
}

TEST(Json, ReaderDescribesWhatItFound) {
  struct Row {
    const char* text;
    const char* error;
  };
  // Each row breaks the uint32_t read in one way. Kinds other than an integer give "invalid type"
  // and name what was found. A negative integer and 4294967296, one above UINT32_MAX, give
  // "invalid value". Scalars report the column of their last character, e.g. 6 for the
  // six-character string "4096" with its quotes, while the array reports column 1, its opening
  // bracket.
  const Row rows[] = {
      {"\"4096\"", "invalid type: string \"4096\", expected uint32_t at line 1 column 6"},
      {"4096.0", "invalid type: floating point `4096.0`, expected uint32_t at line 1 column 6"},
      {"-1", "invalid value: integer `-1`, expected uint32_t at line 1 column 2"},
      {"4294967296", "invalid value: integer `4294967296`, expected uint32_t at line 1 column 10"},
      {"null", "invalid type: null, expected uint32_t at line 1 column 4"},
      {"[1]", "invalid type: sequence, expected uint32_t at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected uint32_t at line 1 column 4"},
  };
  for (const Row& r : rows) {
    auto tape = parse_tape(r.text);
    ASSERT_TRUE(tape.ok()) << r.text;
    JsonReader reader(*tape);
    // UINT32_MAX is the inclusive upper bound, and "uint32_t" is the type name written into the
    // messages.
    auto v = reader.unsigned_int(UINT32_MAX, "uint32_t");
    ASSERT_FALSE(v.ok()) << r.text;
    EXPECT_EQ(v.error().text(), r.error);
  }
}

TEST(Json, LossyUtf8ReplacesEachInvalidByte) {
  struct Row {
    std::string in, out;
  };
  // r is the byte sequence expected in place of each invalid byte.
  const std::string r = "\xEF\xBF\xBD";
  // Valid multi-byte text passes unchanged. A lone lead byte becomes one r, the overlong pair two
  // and the encoded surrogate three, one for each byte. "a\xFF" "b" is split so that b is not read
  // as part of the hex escape. The NUL row is built with an explicit length because a literal
  // would end at the NUL; that byte is kept.
  const Row rows[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC3", r},
      {"\xC0\xAF", r + r},        // overlong
      {"\xED\xA0\x80", r + r + r},  // surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Row& row : rows) EXPECT_EQ(lossy_utf8(row.in), row.out) << row.in;
}

TEST(Json, RepeatedKeyInFreeValueKeepsLast) {
  auto v = parse_json("{\"a\":1,\"a\":2}");
  ASSERT_TRUE(v.ok());
  // Outside record reading a repeated key is accepted, and the later value replaces the earlier
  // one.
  EXPECT_EQ((*v)["a"], 2);
}

// Converting between sorted and stored-order objects appends members
// without looking their keys up; every member, its value and the order of
// the target kind must survive, at every depth.
TEST(Json, ConversionsKeepEveryMemberAtEveryDepth) {
  // The text mixes deep nesting, an empty object, UINT64_MAX, a non-ASCII string and an empty key,
  // so a member that is dropped or given the wrong value during conversion changes the comparison.
  const char* text = R"({"zeta":{"y":[1,{"b":null,"a":-2}],"x":{}},"alpha":18446744073709551615,)"
                     R"("mid":[[],{"q":0.25,"p":"é"}],"beta":false,"":"empty key"})";
  OrderedJson stored = OrderedJson::parse(text);
  Json sorted = Json::parse(text);

  Json back = to_sorted(stored);
  EXPECT_EQ(back, sorted);
  // Comparing the dumps pins the member order in the text, not only the content.
  EXPECT_EQ(back.dump(), sorted.dump()) << "sorted keys at every depth";

  OrderedJson ordered = to_ordered(sorted);
  EXPECT_EQ(ordered.dump(), sorted.dump()) << "the sorted value's order, kept";
  EXPECT_EQ(to_sorted(ordered), sorted);

  // Many members: each keeps its own value.
  Json wide = Json::object();
  // Keys "k0" to "k4999" each map to {"n": i}. Sorted by key, "k10" comes before "k2", so key
  // order differs from counting order and the dump comparison shows that to_ordered kept the
  // sorted order.
  for (int i = 0; i < 5000; ++i) wide["k" + std::to_string(i)] = {{"n", i}};
  OrderedJson wide_ordered = to_ordered(wide);
  ASSERT_EQ(wide_ordered.size(), wide.size());
  EXPECT_EQ(wide_ordered.dump(), wide.dump());
  EXPECT_EQ(wide_ordered["k4321"]["n"], 4321);
  EXPECT_EQ(to_sorted(wide_ordered), wide);
}

// The tape is counted before it is filled, so a large document is not
// moved token by token as the tape grows: its capacity is its length.
TEST(Json, TapeOfAValidDocumentIsAllocatedOnce) {
  std::string wide = "{";
  // Builds 2000 members "m0" to "m1999", each after the first preceded by a comma.
  for (int i = 0; i < 2000; ++i) wide += (i ? ",\"m" : "\"m") + std::to_string(i) + "\": 1";
  wide += "}";
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"scalar", "12"},
      {"empty_object", " {} "},
      {"literals_and_numbers", R"({"a": true, "b": false, "c": null, "d": -1.5e+3, "e": 0})"},
      {"nested", R"({"x": [ {"y": []}, [ [ ] ], {}, "z" ], "w": {"v": {"u": 7}}})"},
      {"strings_holding_syntax", R"(["a\"b", "{[,:]}", "\\", "x\\\"y", "é"])"},
      {"keys_holding_syntax", R"({"}": 1, "\"": {"[": "]"}})"},
      {"wide_object", wide},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto tape = parse_tape(row.text);
    ASSERT_TRUE(tape.ok()) << tape.error().text();
    // Capacity equal to size means the token vector was sized once at its final length, with no
    // spare room left by growth.
    EXPECT_EQ(tape->tokens.capacity(), tape->tokens.size());
  }
}

TEST(EventQueue, EventsAreCompactSortedAndValidUtf8) {
  // Drains events that other tests left in the shared queue.
  while (pop_event()) {
  }
  emit_progress("abc", "Downloading assets", 3, 10);
  // Keys come out in sorted order with no spaces, so the event text is compact and sorted
  // regardless of argument order.
  EXPECT_EQ(pop_event().value(),
            R"({"current":3,"stage":"Downloading assets","task":"abc","total":10,"type":"progress"})");

  // Holds a quote, a backslash, a tab, a control byte and an invalid byte. After the round trip
  // every valid character comes back as written, and only \xFF is replaced.
  std::string line = "quote \" backslash \\ tab \t bell \x07 bad \xFF end";
  emit_log("i", "stdout", line);
  auto text = pop_event();
  ASSERT_TRUE(text.has_value());
  auto back = parse_json(*text);
  ASSERT_TRUE(back.ok()) << *text;
  EXPECT_EQ((*back)["line"], "quote \" backslash \\ tab \t bell \x07 bad \xEF\xBF\xBD end");
  // One emit_log call queued exactly one event.
  EXPECT_FALSE(pop_event().has_value());
}

TEST(EventQueue, ConcurrentProducersNeverInterleave) {
  while (pop_event()) {
  }
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([t] {
      for (int i = 0; i < 500; ++i) emit_log(std::to_string(t), "stdout", std::string(100, 'x'));
    });
  }
  for (auto& p : producers) p.join();
  int count = 0;
  while (auto text = pop_event()) {
    ASSERT_TRUE(parse_json(*text).ok()) << *text;
    ++count;
  }
  // Four threads each emit 500 events, 2000 in all. Every popped text parses on its own, so no two
  // producers' events were mixed, and the count shows none was lost.
  EXPECT_EQ(count, 2000);
}
