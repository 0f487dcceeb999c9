// The window's texts that name the system: the Java settings row's
// description, its hint and the path that switching automatic Java off fills
// in, and the Accounts page's subtitle, which says how tokens are kept.
// Constants only; any thread.
#pragma once

namespace platform {

#ifdef _WIN32
inline constexpr const char* kJavaPathDescription = "Full path to java.exe.";
inline constexpr const char* kJavaPathHint = "C:/.../bin/java.exe";
inline constexpr const char* kJavaPathDefault = "C:/Program Files/Java/bin/java.exe";
inline constexpr const char* kAccountsSubtitle =
    "Sign in with Microsoft. Tokens are encrypted for your Windows user.";
#else
inline constexpr const char* kJavaPathDescription = "Full path to the java executable.";
inline constexpr const char* kJavaPathHint = "/usr/lib/jvm/.../bin/java";
inline constexpr const char* kJavaPathDefault = "/usr/bin/java";
// The accounts file is sealed with a key file readable by the user alone.
inline constexpr const char* kAccountsSubtitle =
    "Sign in with Microsoft. Tokens are encrypted with a key only your user can read.";
#endif

}  // namespace platform
