/*
 * Checks that Split keeps empty pieces in the middle, at the end and for empty input.
 */
#include <gtest/gtest.h>

#include "internal/base/split.h"

namespace stewdesk::base {
namespace {

TEST(Split, KeepsEmptyPieces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(Split("a/b/c", '/'), (V{"a", "b", "c"}));
  EXPECT_EQ(Split("a//b/", '/'), (V{"a", "", "b", ""}));
  EXPECT_EQ(Split("", '/'), (V{""}));
  EXPECT_EQ(Split("abc", '/'), (V{"abc"}));
}

}  // namespace
}  // namespace stewdesk::base
