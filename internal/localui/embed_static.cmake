# Turns the files below STATIC_DIR into a C++ source OUTPUT defining
# stewdesk::localui::staticFiles(). Run by the build (cmake -P) whenever a
# file of the folder changes.
file(GLOB_RECURSE files RELATIVE ${STATIC_DIR} ${STATIC_DIR}/*)
list(SORT files)
set(body "")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  file(READ ${STATIC_DIR}/${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "alignas(1) const unsigned char kFile${i}[] = {${bytes}0x00};\n")
  string(APPEND table "    {\"${f}\", std::string_view(reinterpret_cast<const char*>(kFile${i}), ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from internal/localui/static by embed_static.cmake; do not edit.
#include <algorithm>
#include <array>

#include \"internal/localui/static_files.h\"

namespace stewdesk::localui {
namespace {
${body}
const StaticFile kFiles[] = {
${table}};
}  // namespace

std::span<const StaticFile> staticFiles() { return kFiles; }

const StaticFile* findStaticFile(std::string_view name) {
  for (const auto& f : kFiles) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace stewdesk::localui
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
