// The bridge on the fake back end: what goes out for each command, and what
// each queued message turns into (a callback, an event, or nothing).
#include "backend.h"

#include <string>
#include <vector>

#include "fake_core.h"

namespace {

// One call to Backend::send: the command name, its arguments, and whether a reply callback is
// attached.
struct Sending {
  const char* command;
  Json args;
  bool withCallback;
};

// One bridge scenario: all sends first, then raw messages queued, then a single poll.
struct Row {
  const char* name;
  bool started;
  std::vector<Sending> sends;
  std::vector<std::string> queue;  // messages, queued after the sends
  std::vector<std::string> texts;  // what core_send got, in order
  std::vector<std::string> heard;  // callbacks and events, in order of delivery
  // Only sends with a callback stay counted while their reply is awaited.
  size_t pendingAfter;
};

// Ids count every send from 1, callback or not, so a reply with id 1 answers the first send.
// Expected event texts list their keys in sorted order, as dump() writes them here.
const Row kBridgeRows[] = {
    {"NullArgumentsSendOnlyTheName",
     true,
     {{"get_state", nullptr, false}},
     {},
     {R"({"cmd":"get_state"})"},
     {},
     0},
    {"ArgumentsThatAreNoObjectCountAsEmpty",
     true,
     {{"a", Json::array({1, 2}), false}, {"b", "text", false}, {"c", 5, false}, {"d", true, false}},
     {},
     {R"({"cmd":"a"})", R"({"cmd":"b"})", R"({"cmd":"c"})", R"({"cmd":"d"})"},
     {},
     0},
    {"CallersCmdIsReplaced",
     true,
     {{"launch", {{"cmd", "kill"}, {"id", "x"}}, false}},
     {},
     {R"({"cmd":"launch","id":"x"})"},
     {},
     0},
    {"TextIsUtf8AndInvalidBytesAreReplaced",
     true,
     {{"create_instance", {{"name", "Caf\xC3\xA9 \xFF"}}, false}},
     {},
     {"{\"cmd\":\"create_instance\",\"name\":\"Caf\xC3\xA9 \xEF\xBF\xBD\"}"},
     {},
     0},
    {"NotStartedCallbackHearsAtOnce",
     false,
     {{"get_state", nullptr, true}, {"kill", {{"id", "x"}}, false}},
     {},
     {},
     {"reply 0: ok=0 data=null error=Backend not running"},
     0},
    {"ReplyWithDataReachesItsCallback",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":1,"ok":true,"data":{"a":1}})"},
     {R"({"cmd":"get_state"})"},
     {R"(reply 0: ok=1 data={"a":1} error=)"},
     0},
    {"ReplyWithoutDataGivesNull",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":1,"ok":true})"},
     {R"({"cmd":"get_state"})"},
     {"reply 0: ok=1 data=null error="},
     0},
    {"ReplyWithoutOkIsUnknownError",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":1})"},
     {R"({"cmd":"get_state"})"},
     {"reply 0: ok=0 data=null error=Unknown error"},
     0},
    {"FailedReplyCarriesItsErrorNotItsData",
     true,
     {{"kill", nullptr, true}},
     {R"({"type":"response","id":1,"ok":false,"error":"Instance not found","data":5})"},
     {R"({"cmd":"kill"})"},
     {"reply 0: ok=0 data=null error=Instance not found"},
     0},
    {"ReplyToASendWithoutCallbackIsDropped",
     true,
     {{"select_instance", nullptr, false}, {"get_state", nullptr, true}},
     {R"({"type":"response","id":1,"ok":true})"},
     {R"({"cmd":"select_instance"})", R"({"cmd":"get_state"})"},
     {},
     1},
    {"ReplyForAnUnknownIdIsDropped",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":99,"ok":true})"},
     {R"({"cmd":"get_state"})"},
     {},
     1},
    {"EventsGoToTheHandlerInQueueOrder",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"log","line":"a"})", R"({"type":"response","id":1,"ok":true,"data":2})",
      R"({"type":"instances_changed"})"},
     {R"({"cmd":"get_state"})"},
     {R"(event {"line":"a","type":"log"})",
      "reply 0: ok=1 data=2 error=", R"(event {"type":"instances_changed"})"},
     0},
    {"MessageWithoutTypeIsAnEvent",
     true,
     {},
     {R"({"line":"a"})"},
     {},
     {R"(event {"line":"a"})"},
     0},
    {"UnparsableTextIsSkipped",
     true,
     {},
     {"{not json", R"({"type":"log"})"},
     {},
     {R"(event {"type":"log"})"},
     0},
    {"NonObjectMessagesAreDropped",
     true,
     {},
     {"[1,2]", "5", R"("response")", "null", "true", R"({"type":"log"})"},
     {},
     {R"(event {"type":"log"})"},
     0},
    {"TypeOfAnotherKindIsNoReply",
     true,
     {},
     {R"({"type":5,"id":1})"},
     {},
     {R"(event {"id":1,"type":5})"},
     0},
    {"IdThatIsNoUnsignedNumberMatchesNothing",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":"1","ok":true})", R"({"type":"response","id":-1,"ok":true})",
      R"({"type":"response","id":1e30,"ok":true})"},
     {R"({"cmd":"get_state"})"},
     {},
     1},
    {"OkOfAnotherKindIsFailure",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":1,"ok":"yes","data":1})"},
     {R"({"cmd":"get_state"})"},
     {"reply 0: ok=0 data=null error=Unknown error"},
     0},
    {"ErrorOfAnotherKindIsUnknownError",
     true,
     {{"get_state", nullptr, true}},
     {R"({"type":"response","id":1,"ok":false,"error":{"text":"x"}})"},
     {R"({"cmd":"get_state"})"},
     {"reply 0: ok=0 data=null error=Unknown error"},
     0},
};

// Prints a row by its name in failure output.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

class BackendRows : public FakeCoreTest, public ::testing::WithParamInterface<Row> {};

// Each row uses a fresh Backend, with the fake's started flag set for that row.
TEST_P(BackendRows, Behaves) {
  const Row& row = GetParam();
  fake_core::setStarted(row.started);
  Backend backend;
  std::vector<std::string> heard;
  for (size_t i = 0; i < row.sends.size(); ++i) {
    ReplyCallback callback;
    if (row.sends[i].withCallback) {
      // Records the send's index, so the log tells which send's callback ran; ok prints as 0 or 1.
      callback = [&heard, i](bool ok, const Json& data, const std::string& error) {
        heard.push_back("reply " + std::to_string(i) + ": ok=" + std::to_string(ok) +
                        " data=" + data.dump() + " error=" + error);
      };
    }
    // An empty callback means this send registers no awaited reply.
    backend.send(row.sends[i].command, row.sends[i].args, callback);
  }
  // Messages are queued only after every send, so replies can name ids already handed out.
  for (const std::string& m : row.queue) fake_core::queueText(m);
  // One poll hands replies to their callbacks and every other parsed object to this handler, in
  // queue order.
  backend.poll([&](const Json& event) { heard.push_back("event " + event.dump()); });

  std::vector<std::string> texts;
  for (const auto& s : fake_core::sent()) texts.push_back(s.text);
  EXPECT_EQ(texts, row.texts);
  EXPECT_EQ(heard, row.heard);
  EXPECT_EQ(backend.pendingCount(), row.pendingAfter);
  // The poll consumes every queued message, including unparsable and dropped ones.
  EXPECT_EQ(fake_core::queued(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bridge, BackendRows, ::testing::ValuesIn(kBridgeRows),
                         [](const auto& info) { return std::string(info.param.name); });

using BackendTest = FakeCoreTest;

// start passes a null data folder and returns the fake's result, so a refused start gives false.
TEST_F(BackendTest, StartUsesTheDefaultDataFolder) {
  Backend backend;
  EXPECT_TRUE(backend.start());
  EXPECT_EQ(fake_core::startCalls(), 1);
  EXPECT_TRUE(fake_core::startGotNull());

  fake_core::reset();
  fake_core::setStartResult(false);
  EXPECT_FALSE(Backend().start());
}

// A callback may send. The new command gets the next id, 2, and its reply is handled by a later
// poll, not the one running the callback.
TEST_F(BackendTest, CallbackMaySendAndItsReplyComesLater) {
  fake_core::setStarted(true);
  Backend backend;
  std::vector<std::string> heard;
  backend.send("first", nullptr, [&](bool, const Json&, const std::string&) {
    heard.push_back("first");
    backend.send("second", nullptr,
                 [&](bool, const Json&, const std::string&) { heard.push_back("second"); });
  });
  fake_core::replyOk(1, nullptr);
  backend.poll([](const Json&) {});
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
  EXPECT_EQ(backend.pendingCount(), 1u);

  fake_core::replyOk(2, nullptr);
  backend.poll([](const Json&) {});
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(backend.pendingCount(), 0u);
}

// One poll handles at most 2000 messages, so 2500 queued are handled as 2000 and then 500.
TEST_F(BackendTest, AtMost2000MessagesAPoll) {
  fake_core::setStarted(true);
  Backend backend;
  for (int i = 0; i < 2500; ++i) fake_core::queue(Json{{"type", "log"}, {"n", i}});
  int events = 0;
  backend.poll([&](const Json&) { ++events; });
  EXPECT_EQ(events, 2000);
  EXPECT_EQ(fake_core::queued(), 500u);
  backend.poll([&](const Json&) { ++events; });
  EXPECT_EQ(events, 2500);
}

// Unparsable texts use up the cap too. 2000 of them fill the first poll, so the valid event waits
// for the second.
TEST_F(BackendTest, UnparsableMessagesCountTowardTheCap) {
  fake_core::setStarted(true);
  Backend backend;
  for (int i = 0; i < 2000; ++i) fake_core::queueText("{");
  fake_core::queueText(R"({"type":"log"})");
  int events = 0;
  backend.poll([&](const Json&) { ++events; });
  EXPECT_EQ(events, 0);
  backend.poll([&](const Json&) { ++events; });
  EXPECT_EQ(events, 1);
}

}  // namespace
