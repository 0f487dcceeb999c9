#include <gtest/gtest.h>

#include "ctx/settings.h"

using namespace tolvane;

TEST(Settings, Defaults) {
  Settings s = default_settings();
  EXPECT_EQ(s.default_memory_mb, 4096u);
  EXPECT_EQ(s.jvm_args.size(), 93u);
  EXPECT_TRUE(s.minimize_on_launch);
  EXPECT_TRUE(s.client_mod);
  EXPECT_EQ(s.concurrent_downloads, 16u);
  EXPECT_FALSE(s.show_snapshots);
  EXPECT_FALSE(s.selected_account.has_value());
  EXPECT_EQ(s.auth.scope, "XboxLive.SignIn XboxLive.offline_access");
  EXPECT_EQ(s.auth.redirect_host, "127.0.0.1");
  EXPECT_EQ(s.auth.timeout_secs, 300u);
  EXPECT_EQ(s.auth.client_id.size(), 36u);
  EXPECT_TRUE(s.auth.authorize_url.ends_with("/consumers/oauth2/v2.0/authorize"));
  EXPECT_TRUE(s.auth.token_url.ends_with("/consumers/oauth2/v2.0/token"));
  EXPECT_EQ(s.ui, Json::object());
}

TEST(Settings, WholeFileIsValidOrIgnored) {
  struct Row {
    const char* name;
    const char* text;
    bool ok;
  };
  const Row rows[] = {
      {"empty object", "{}", true},
      {"line feed after", "{}\n", true},
      {"text after", "{}x", false},
      {"memory as string", R"({"default_memory_mb":"4096"})", false},
      {"memory with fraction", R"({"default_memory_mb":4096.0})", false},
      {"memory negative", R"({"default_memory_mb":-1})", false},
      {"memory too large", R"({"default_memory_mb":4294967296})", false},
      {"key twice", R"({"java_path":"a","java_path":"b"})", false},
      {"trailing comma", R"({"java_path":"a",})", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"auth null", R"({"auth":null})", false},
      {"unknown key", R"({"whatever":[1,{"x":2}]})", true},
      {"array of 3", R"(["/java", 1024, "-Xss1M"])", true},
      {"array of 12", R"(["",1,"",true,true,1,false,null,null,{},{},1])", false},
      {"a number", "5", false},
  };
  for (const Row& r : rows) EXPECT_EQ(settings_from_text(r.text).ok(), r.ok) << r.name;
}

TEST(Settings, ErrorTexts) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {R"({"java_path":"a","java_path":"b"})", "duplicate field `java_path` at line 1 column 28"},
      {R"({"client_mod":1})", "invalid type: integer `1`, expected a boolean at line 1 column 15"},
      {"5", "invalid type: integer `5`, expected struct Settings at line 1 column 1"},
      {R"({"auth":"x"})", "invalid type: string \"x\", expected struct AuthConfig at line 1 column 11"},
  };
  for (const Row& r : rows) {
    auto s = settings_from_text(r.text);
    ASSERT_FALSE(s.ok()) << r.text;
    EXPECT_EQ(s.error().text(), r.error);
  }
  auto v = settings_from_value(Json{{"concurrent_downloads", -1}});
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().text(), "invalid value: integer `-1`, expected size_t");
}

TEST(Settings, PartialAuthTakesDefaultsNotCurrentValues) {
  auto s = settings_from_text(R"({"auth":{"client_id":"mine"}})");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->auth.client_id, "mine");
  EXPECT_EQ(s->auth.scope, default_auth_config().scope);
  EXPECT_EQ(s->auth.timeout_secs, 300u);
}

TEST(Settings, ArrayFormFillsFieldsInOrder) {
  auto s = settings_from_text(R"(["/java", 1024, "-Xss1M"])");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->java_path, "/java");
  EXPECT_EQ(s->default_memory_mb, 1024u);
  EXPECT_EQ(s->jvm_args, "-Xss1M");
  EXPECT_EQ(s->concurrent_downloads, 16u);
}

TEST(Settings, ValuesOutOfSaveBoundsAreKeptOnRead) {
  auto s = settings_from_text(R"({"concurrent_downloads":0,"default_memory_mb":100})");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->concurrent_downloads, 0u);
  EXPECT_EQ(s->default_memory_mb, 100u);
}

TEST(Settings, FileBytes) {
  Settings s = default_settings();
  s.java_path = "C:\\Java \"x\"";
  s.selected_instance = "abc";
  s.ui = Json::parse(R"({"b":{"z":1,"a":[]},"a":"é"})");
  std::string expected =
      "{\n"
      "  \"java_path\": \"C:\\\\Java \\\"x\\\"\",\n"
      "  \"default_memory_mb\": 4096,\n"
      "  \"jvm_args\": \"-XX:+UseG1GC -XX:+UnlockExperimentalVMOptions -XX:G1NewSizePercent=20 "
      "-XX:MaxGCPauseMillis=50\",\n"
      "  \"minimize_on_launch\": true,\n"
      "  \"client_mod\": true,\n"
      "  \"concurrent_downloads\": 16,\n"
      "  \"show_snapshots\": false,\n"
      "  \"selected_account\": null,\n"
      "  \"selected_instance\": \"abc\",\n"
      "  \"auth\": {\n"
      "    \"client_id\": \"" + std::string(kDefaultClientId) + "\",\n"
      "    \"authorize_url\": \"https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize\",\n"
      "    \"token_url\": \"https://login.microsoftonline.com/consumers/oauth2/v2.0/token\",\n"
      "    \"scope\": \"XboxLive.SignIn XboxLive.offline_access\",\n"
      "    \"redirect_host\": \"127.0.0.1\",\n"
      "    \"timeout_secs\": 300\n"
      "  },\n"
      "  \"ui\": {\n"
      "    \"a\": \"é\",\n"
      "    \"b\": {\n"
      "      \"a\": [],\n"
      "      \"z\": 1\n"
      "    }\n"
      "  }\n"
      "}";
  EXPECT_EQ(settings_file_text(s), expected);

  auto back = settings_from_text(settings_file_text(s));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(settings_file_text(*back), expected);
}

TEST(Settings, UiIsKeptExactly) {
  for (const char* ui : {"null", "[1,2]", "7", "{}", "\"x\""}) {
    auto s = settings_from_text(std::string(R"({"ui":)") + ui + "}");
    ASSERT_TRUE(s.ok()) << ui;
    EXPECT_EQ(s->ui, Json::parse(ui));
  }
  Settings absent = settings_from_text("{}").value();
  EXPECT_NE(settings_file_text(absent).find("\"ui\": {}\n}"), std::string::npos);
}
