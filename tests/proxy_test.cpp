#include "platform/proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using testing_support::ScopedEnv;

#ifdef _WIN32

// The user's proxy settings as Internet Options writes them: one binary
// value that WinHTTP reads. The fixture puts the user's own value back.
class UserProxySettings : public testing::Test {
 protected:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";

  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
    DWORD size = 0;
    if (RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size, '\0');
      RegQueryValueExW(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(saved_->data()),
                       &size);
    }
  }
  void TearDown() override {
    if (saved_) {
      RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(saved_->data()),
                     static_cast<DWORD>(saved_->size()));
    } else {
      RegDeleteValueW(key_, kValue);
    }
    RegCloseKey(key_);
  }

  // "Use a proxy server" with the server list and the bypass list.
  void set_fixed_proxy(const std::string& servers, const std::string& bypass) {
    std::string blob;
    auto dword = [&](uint32_t v) { blob.append(reinterpret_cast<const char*>(&v), 4); };
    dword(0x46);       // the settings format
    dword(1);          // a change counter
    dword(0x1 | 0x2);  // direct, and the proxy
    dword(static_cast<uint32_t>(servers.size()));
    blob += servers;
    dword(static_cast<uint32_t>(bypass.size()));
    blob += bypass;
    dword(0);  // no configuration script
    blob.append(32, '\0');
    ASSERT_EQ(
        RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                       static_cast<DWORD>(blob.size())),
        ERROR_SUCCESS);
  }

  HKEY key_ = nullptr;
  std::optional<std::string> saved_;
};

TEST_F(UserProxySettings, FixedProxyInCurlTerms) {
  // The variables would come first; none is set here.
  ScopedEnv https("https_proxy", ""), http("http_proxy", ""), all("all_proxy", ""),
      no("no_proxy", "");
  struct Row {
    const char* name;
    std::string servers, bypass;
    const char* proxy;  // "" for none
    const char* no_proxy;
  } rows[] = {
      {"shared", "proxy.example:3128", "", "proxy.example:3128", ""},
      {"per_scheme", "http=h1:80;https=h2:443;ftp=f:21", "", "h2:443", ""},
      {"http_only_goes_direct", "http=h1:80", "", "", ""},
      {"bypass_list", "p:8080", "*.corp.example;<local>;10.*;192.168.1.*;intranet;*ab*", "p:8080",
       ".corp.example,localhost,127.0.0.1,::1,10.0.0.0/8,192.168.1.0/24,intranet"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    set_fixed_proxy(row.servers, row.bypass);
    std::optional<platform::SystemProxy> proxy = platform::system_proxy();
    if (std::string(row.proxy).empty()) {
      EXPECT_FALSE(proxy.has_value());
      continue;
    }
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->proxy, row.proxy);
    EXPECT_EQ(proxy->no_proxy, row.no_proxy);
  }
}

TEST_F(UserProxySettings, VariablesComeFirst) {
  ScopedEnv https("https_proxy", ""), http("http_proxy", ""), all("all_proxy", ""),
      no("no_proxy", "");
  set_fixed_proxy("proxy.example:3128", "intranet");
  {
    ScopedEnv set("HTTPS_PROXY", "http://env.example:1");
    EXPECT_FALSE(platform::system_proxy().has_value());  // curl reads the variable itself
  }
  {
    // A no_proxy variable replaces the bypass list; curl reads it itself.
    ScopedEnv set("no_proxy", "elsewhere");
    std::optional<platform::SystemProxy> proxy = platform::system_proxy();
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->no_proxy, "");
  }
}

#else

TEST(SystemProxy, IsTheVariablesThatCurlReadsItself) {
  ScopedEnv https("https_proxy", "http://env.example:1");
  EXPECT_FALSE(platform::system_proxy().has_value());
}

#endif

}  // namespace
