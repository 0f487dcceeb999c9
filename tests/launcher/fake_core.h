// The back end's four C functions, faked for the launcher's tests: a start
// switch, the texts sent, a scripted queue of messages, and every string
// handed out by core_poll tracked, so a double free or a leak fails the test
// (FakeCoreTest checks both after each test). One thread, like the UI.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fake_core {

using Json = nlohmann::json;

struct Sent {
  uint64_t id = 0;
  std::string text;  // exactly as core_send got it
  Json json;         // the text parsed
  std::string cmd;
};

// Not started, nothing sent or queued, ids from 1 again.
void reset();
// What the next core_start answers; a started fake gives every send an id.
void setStartResult(bool ok);
// Starts it without core_start, as if an earlier start had succeeded.
void setStarted(bool started);
int startCalls();
bool startGotNull();  // the last core_start had a null data folder

void queueText(std::string text);  // exactly as given, valid JSON or not
void queue(const Json& message);
void replyOk(uint64_t id, const Json& data);
void replyError(uint64_t id, const std::string& error);
size_t queued();

const std::vector<Sent>& sent();
std::vector<Sent> sentOf(const std::string& cmd);
size_t count(const std::string& cmd);
// The one command of that name sent; fails the test unless exactly one was.
Sent only(const std::string& cmd);

// Runs after each accepted send, e.g. to queue its reply at once.
void onSend(std::function<void(const Sent&)> hook);

size_t liveStrings();                      // handed out by core_poll, not yet freed
const std::vector<std::string>& misuse();  // frees of pointers not live

}  // namespace fake_core

// Resets the fake before each test; afterwards no string may be leaked or
// freed twice.
class FakeCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_core::reset(); }
  void TearDown() override {
    EXPECT_EQ(fake_core::liveStrings(), 0u) << "strings from core_poll never freed";
    EXPECT_TRUE(fake_core::misuse().empty())
        << "core_free_string misused: "
        << (fake_core::misuse().empty() ? "" : fake_core::misuse()[0]);
  }
};
