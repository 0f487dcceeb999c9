# The Linux build's libraries, all from Debian 12's packages, under the names
# the rest of the build links (ext::*, GTest::*); cmake/windows-libraries.cmake
# gives the same names on Windows. Found once here, visible to every folder.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED)
# The Linux data protection seals with AES-256-GCM; SHA digests, random bytes
# and the tests' certificate authority come from the same library.
find_package(OpenSSL REQUIRED)
# Each behind one narrow function of our own: Unicode case mapping (ICU),
# image decoding and resizing (stb), WebP (libwebp, and its demux library for
# animated files), ZIP archives (libzip).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET GLOBAL stb)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp)
pkg_check_modules(WEBPDEMUX REQUIRED IMPORTED_TARGET GLOBAL libwebpdemux)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET GLOBAL glfw3)
# The tests' own: GoogleTest and their HTTP server.
if(TOLVANE_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(ext::httplib ALIAS PkgConfig::HTTPLIB)
endif()

add_library(ext::json ALIAS nlohmann_json::nlohmann_json)
add_library(ext::curl ALIAS CURL::libcurl)
add_library(ext::icu ALIAS PkgConfig::ICU)
add_library(ext::stb ALIAS PkgConfig::STB)
add_library(ext::webp ALIAS PkgConfig::WEBP)
add_library(ext::webpdemux ALIAS PkgConfig::WEBPDEMUX)
add_library(ext::zip ALIAS PkgConfig::LIBZIP)
add_library(ext::glfw ALIAS PkgConfig::GLFW3)
add_library(ext::gl ALIAS OpenGL::GL)
add_library(ext::crypto ALIAS OpenSSL::Crypto)
add_library(ext::ssl ALIAS OpenSSL::SSL)
