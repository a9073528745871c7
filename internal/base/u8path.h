// std::filesystem::path from and to the UTF-8 text the program keeps paths
// in. On Windows, path(std::string) and path::string() convert through the
// ANSI code page, so a folder named outside it (a user named "José" or
// "日本") would turn into a wrong name or throw; there the UTF-8 forms are
// used. Elsewhere paths are bytes and these are plain conversions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace stewdesk::base {

inline std::filesystem::path PathFromUTF8(std::string_view s) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(s.data()), s.size()));
#else
  return std::filesystem::path(s);
#endif
}

inline std::string PathToUTF8(const std::filesystem::path& p) {
#ifdef _WIN32
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
#else
  return p.string();
#endif
}

// As PathToUTF8, with '/' between the parts on every system (the form
// relative names are stored and shown in).
inline std::string GenericPathToUTF8(const std::filesystem::path& p) {
#ifdef _WIN32
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
#else
  return p.generic_string();
#endif
}

}  // namespace stewdesk::base
