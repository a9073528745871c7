#include "internal/base/file_image.h"
#include "tools/testsupport/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace stewdesk::base {
namespace {

namespace fs = std::filesystem;

// Files of one page, of several read pieces with a ragged end, and empty;
// the whole file, a limit inside it and a limit beyond it.
TEST(FileImage, ReadsWholeFilesAndPrefixes) {
  const fs::path dir = fs::temp_directory_path() / ("stewdesk-image-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (size_t size : {size_t{0}, size_t{4096}, (size_t{25} << 20) + 123}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string path = (dir / "f.bin").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));

    auto whole = FileImage::Read(path);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_TRUE(whole->View() == bytes);
    EXPECT_EQ(whole->FileSize(), static_cast<int64_t>(size));
    auto head = FileImage::Read(path, 1000);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->View() == std::string_view(bytes).substr(0, 1000));
    auto beyond = FileImage::Read(path, static_cast<int64_t>(size) + 5000);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->size(), size);
  }
  auto missing = FileImage::Read((dir / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + (dir / "missing").string() + ": " + testsupport::FileNotFoundText());
  auto folder = FileImage::Read(dir.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "read " + dir.string() + ": is a directory");
  fs::remove_all(dir);
}

// Handing pages back keeps every byte outside the released range.
TEST(FileImage, ReleaseKeepsTheBytesAroundIt) {
  std::string bytes(5 * 4096 + 10, 'x');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  FileImage img = FileImage::Copy(bytes);
  img.Release(100, 4 * 4096 + 7);  // whole pages 1..3 go back
  const std::string_view v = img.View();
  EXPECT_EQ(v.substr(0, 4096), std::string_view(bytes).substr(0, 4096));
  EXPECT_EQ(v.substr(4 * 4096), std::string_view(bytes).substr(4 * 4096));
  img.Clear();
  EXPECT_EQ(img.size(), 0u);
}

}  // namespace
}  // namespace stewdesk::base
