# The Windows build's libraries, under the names the rest of the build links
# (ext::*, GTest::*), as cmake/linux-libraries.cmake gives them on Linux.
# Everything is static, so both programs import system DLLs only:
#  - curl (Schannel, nghttp2), nghttp2, libzip, libwebp and GLFW from the prefix
#    that scripts/cross-libs fills (TOLVANE_WIN_PREFIX, set by the toolchain);
#  - ICU's common library compiled here from the sources in that prefix;
#  - zlib from Debian's mingw-w64 package;
#  - nlohmann-json and stb, header-only, through a folder of the build tree that
#    links each package's own include folder (the system's include folder as a
#    whole would hand the cross compiler Linux headers);
#  - GoogleTest from the sources Debian's googletest package installs.
# No OpenSSL: TLS is Schannel's, digests and random bytes are BCrypt's.

if(NOT TOLVANE_WIN_PREFIX OR NOT IS_DIRECTORY "${TOLVANE_WIN_PREFIX}/lib")
  message(FATAL_ERROR "TOLVANE_WIN_PREFIX (${TOLVANE_WIN_PREFIX}) holds no libraries: "
                      "run scripts/cross-libs and pass the path it prints")
endif()
set(win_lib ${TOLVANE_WIN_PREFIX}/lib)
set(win_include ${TOLVANE_WIN_PREFIX}/include)

# One static library of the prefix as an imported target; the first of `names`
# found in the prefix's lib folder is used.
function(tolvane_prefix_library target)
  cmake_parse_arguments(arg "" "" "NAMES;DEFINES;LINK" ${ARGN})
  set(location "")
  foreach(name IN LISTS arg_NAMES)
    if(EXISTS ${win_lib}/${name})
      set(location ${win_lib}/${name})
      break()
    endif()
  endforeach()
  if(NOT location)
    message(FATAL_ERROR "none of ${arg_NAMES} in ${win_lib}: rerun scripts/cross-libs")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${location}
    INTERFACE_INCLUDE_DIRECTORIES ${win_include}
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${arg_LINK}")
endfunction()

find_package(Threads REQUIRED)

# zlib: the mingw-w64 package's static archive, so no zlib1.dll is imported.
find_file(TOLVANE_WIN_ZLIB libz.a
  PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(ext::zlib STATIC IMPORTED GLOBAL)
set_target_properties(ext::zlib PROPERTIES IMPORTED_LOCATION ${TOLVANE_WIN_ZLIB})

tolvane_prefix_library(ext::nghttp2 NAMES libnghttp2.a DEFINES NGHTTP2_STATICLIB)
# curl's system libraries: Winsock, Schannel (secur32, crypt32), BCrypt for its
# random numbers and digests, iphlpapi for interface names; normaliz and
# wldap32 only when a build enables IDN or LDAP. Import libraries add only
# the functions used, so naming one too many costs nothing.
tolvane_prefix_library(ext::curl NAMES libcurl.a DEFINES CURL_STATICLIB
  LINK "ext::nghttp2;ext::zlib;ws2_32;crypt32;bcrypt;secur32;iphlpapi;normaliz;wldap32")
tolvane_prefix_library(ext::zip NAMES libzip.a LINK "ext::zlib;bcrypt;advapi32")

# libwebp: the decoder for the back end, the encoder for the tests' fixtures;
# since 1.2.3 the encoder's colour conversion is a library of its own.
set(webp_link "")
if(EXISTS ${win_lib}/libsharpyuv.a)
  add_library(ext::sharpyuv STATIC IMPORTED GLOBAL)
  set_target_properties(ext::sharpyuv PROPERTIES IMPORTED_LOCATION ${win_lib}/libsharpyuv.a)
  set(webp_link ext::sharpyuv)
endif()
tolvane_prefix_library(ext::webp NAMES libwebp.a LINK "${webp_link}")
# The container reader, for the first frame of an animated file; it calls
# libwebp's decoder, so it comes before it on the link line.
tolvane_prefix_library(ext::webpdemux NAMES libwebpdemux.a LINK ext::webp)

tolvane_prefix_library(ext::glfw NAMES libglfw3.a libglfw.a LINK "opengl32;gdi32")
add_library(ext::gl INTERFACE IMPORTED GLOBAL)
set_target_properties(ext::gl PROPERTIES INTERFACE_LINK_LIBRARIES opengl32)

# The tests' HTTP server: cpp-httplib's single header, over Winsock.
add_library(ext::httplib INTERFACE IMPORTED GLOBAL)
set_target_properties(ext::httplib PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${win_include}
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32")
if(NOT EXISTS ${win_include}/httplib.h)
  message(FATAL_ERROR "${win_include}/httplib.h is missing: rerun scripts/cross-libs")
endif()

# Header-only packages: a folder of links to their own include folders.
set(header_links ${CMAKE_BINARY_DIR}/header-links)
function(tolvane_header_link link target)
  if(NOT EXISTS ${target})
    message(FATAL_ERROR "${target} is missing: install the Debian package that holds it")
  endif()
  get_filename_component(parent ${header_links}/${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${target} ${header_links}/${link} SYMBOLIC)
endfunction()

tolvane_header_link(json/nlohmann /usr/include/nlohmann)
add_library(ext::json INTERFACE IMPORTED GLOBAL)
set_target_properties(ext::json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_links}/json)

# stb's headers are included by their bare names (<stb_image.h>). Debian's
# libstb holds the implementations of the three we use; here they are one
# small library of our own. File names are UTF-8, opened as UTF-16.
tolvane_header_link(stb /usr/include/stb)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/stb/stb.c CONTENT [[
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_image_resize.h>
]])
add_library(tolvane_stb STATIC ${CMAKE_BINARY_DIR}/stb/stb.c)
target_include_directories(tolvane_stb SYSTEM PUBLIC ${header_links}/stb)
target_compile_definitions(tolvane_stb PUBLIC STBI_WINDOWS_UTF8 STBIW_WINDOWS_UTF8)
target_compile_options(tolvane_stb PRIVATE -w)
add_library(ext::stb ALIAS tolvane_stb)

# ICU: the part of the common library that case mapping in the root locale
# reaches (it needs no data file), and the stub data, compiled as one static
# library. The source tree is the checksum-pinned ICU 72.1 release; the list
# is what the linker takes from the whole common library for our programs, so
# compiling the other three quarters would only cost time.
set(icu_source ${TOLVANE_WIN_PREFIX}/src/icu/source)
if(NOT EXISTS ${icu_source}/common/unicode/utypes.h)
  message(FATAL_ERROR "no ICU sources in ${icu_source}: rerun scripts/cross-libs")
endif()
set(icu_common_files
  appendable.cpp bytesinkutil.cpp bytestream.cpp bytestrie.cpp charstr.cpp
  cmemory.cpp cstring.cpp edits.cpp localebuilder.cpp locid.cpp loclikely.cpp
  locmap.cpp patternprops.cpp propname.cpp putil.cpp resource.cpp
  stringpiece.cpp uarrsort.cpp ucase.cpp ucasemap.cpp uchar.cpp ucln_cmn.cpp
  ucmndata.cpp ucol_swp.cpp udata.cpp udatamem.cpp udataswp.cpp uenum.cpp
  uhash.cpp uinvchar.cpp uloc.cpp uloc_keytype.cpp uloc_tag.cpp umapfile.cpp
  umath.cpp umutex.cpp unistr.cpp uobject.cpp uresbund.cpp uresdata.cpp
  uscript_props.cpp ustrcase.cpp ustrcase_locale.cpp ustrenum.cpp ustring.cpp
  ustrtrns.cpp utf_impl.cpp util.cpp utrace.cpp utrie2.cpp utrie_swap.cpp
  uvector.cpp wintz.cpp
)
list(TRANSFORM icu_common_files PREPEND ${icu_source}/common/)
add_library(tolvane_icu STATIC ${icu_common_files} ${icu_source}/stubdata/stubdata.cpp)
target_include_directories(tolvane_icu PRIVATE ${icu_source}/common)
# Users see the public headers only (unicode/), not ICU's internal ones.
tolvane_header_link(icu/unicode ${icu_source}/common/unicode)
target_include_directories(tolvane_icu SYSTEM INTERFACE ${header_links}/icu)
target_compile_definitions(tolvane_icu
  PUBLIC U_STATIC_IMPLEMENTATION
  PRIVATE U_COMMON_IMPLEMENTATION U_ATTRIBUTE_DEPRECATED=)
# ICU 72 is written for C++11 to C++17, and its files are not meant to be
# compiled as one.
set_target_properties(tolvane_icu PROPERTIES CXX_STANDARD 17 UNITY_BUILD OFF)
# Upstream code: its warnings are not ours to fix.
target_compile_options(tolvane_icu PRIVATE -w)
target_link_libraries(tolvane_icu PRIVATE advapi32)
add_library(ext::icu ALIAS tolvane_icu)

# GoogleTest, built with the cross compiler from Debian's sources. Its own
# Win32 threading serves; gmock and installation are not needed.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
