// The texts of the Java settings row that name the system's own Java: its
// description, its hint and the path that switching automatic Java off fills
// in. Constants only; any thread.
#pragma once

namespace platform {

#ifdef _WIN32
inline constexpr const char* kJavaPathDescription = "Full path to java.exe.";
inline constexpr const char* kJavaPathHint = "C:/.../bin/java.exe";
inline constexpr const char* kJavaPathDefault = "C:/Program Files/Java/bin/java.exe";
#else
inline constexpr const char* kJavaPathDescription = "Full path to the java executable.";
inline constexpr const char* kJavaPathHint = "/usr/lib/jvm/.../bin/java";
inline constexpr const char* kJavaPathDefault = "/usr/bin/java";
#endif

}  // namespace platform
