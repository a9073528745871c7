# Third-party libraries under one set of target names on every platform:
#   OpenSSL::Crypto CURL::libcurl PNG::PNG nlohmann_json::nlohmann_json fmt::fmt
#   stewdesk_re2 stewdesk_turbojpeg stewdesk_httplib
#   stewdesk_gui (the windowing system: X11 with XRandR, or user32 and gdi32)
# On Linux they are Debian's packages; the Windows build takes the libraries
# built from Debian's sources from STEWDESK_MINGW_PREFIX (scripts/mingw-deps.sh)
# and the header-only JSON and fmt from Debian's packages, through a folder
# holding only them.

add_library(stewdesk_re2 INTERFACE)
add_library(stewdesk_turbojpeg INTERFACE)
add_library(stewdesk_httplib INTERFACE)
add_library(stewdesk_gui INTERFACE)

if(NOT WIN32)
  find_package(nlohmann_json REQUIRED)
  find_package(fmt REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  find_package(PNG REQUIRED)
  find_package(X11 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  target_link_libraries(stewdesk_re2 INTERFACE PkgConfig::RE2)
  target_link_libraries(stewdesk_turbojpeg INTERFACE PkgConfig::TURBOJPEG)
  target_link_libraries(stewdesk_httplib INTERFACE PkgConfig::HTTPLIB)
  target_link_libraries(stewdesk_gui INTERFACE X11::X11 PkgConfig::XRANDR)
  return()
endif()

if(NOT STEWDESK_MINGW_PREFIX OR NOT EXISTS ${STEWDESK_MINGW_PREFIX}/.complete)
  message(FATAL_ERROR "The Windows build needs STEWDESK_MINGW_PREFIX: the folder scripts/mingw-deps.sh prints")
endif()
set(mingw_sysroot /usr/${STEWDESK_MINGW_TRIPLE})

# Header-only libraries: only their own headers, never the rest of the
# host's /usr/include.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(h nlohmann fmt)
  if(NOT EXISTS /usr/include/${h})
    message(FATAL_ERROR "/usr/include/${h} is missing (Debian's header-only package)")
  endif()
  file(CREATE_LINK /usr/include/${h} ${host_headers}/${h} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_headers})
add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${host_headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
target_include_directories(stewdesk_httplib SYSTEM INTERFACE ${STEWDESK_MINGW_PREFIX}/include)
target_link_libraries(stewdesk_httplib INTERFACE ws2_32)

set(OPENSSL_ROOT_DIR ${STEWDESK_MINGW_PREFIX})
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL REQUIRED)
target_link_libraries(OpenSSL::Crypto INTERFACE ws2_32 crypt32 bcrypt)

set(ZLIB_LIBRARY ${mingw_sysroot}/lib/libz.a)
set(ZLIB_INCLUDE_DIR ${mingw_sysroot}/include)
find_package(ZLIB REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_library(PNG_LIBRARY NAMES libpng16.a libpng.a PATHS ${STEWDESK_MINGW_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
find_package(PNG REQUIRED)
find_package(re2 CONFIG REQUIRED)
target_link_libraries(stewdesk_re2 INTERFACE re2::re2)
find_library(TURBOJPEG_LIBRARY NAMES libturbojpeg.a PATHS ${STEWDESK_MINGW_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
target_link_libraries(stewdesk_turbojpeg INTERFACE ${TURBOJPEG_LIBRARY})
target_include_directories(stewdesk_turbojpeg SYSTEM INTERFACE ${STEWDESK_MINGW_PREFIX}/include)
target_link_libraries(stewdesk_gui INTERFACE user32 gdi32)
