/*
 * Checks the text FormatText() builds from %s, %d and %%, and the formats it rejects.
 */
#include "core/format_text.h"

#include <gtest/gtest.h>

#include "core/format/errors.h"

namespace qz {
namespace {

TEST(FormatTextTest, Directives) {
  EXPECT_EQ(FormatText("DDE: 不能初始化 DDE (代码: %d)", {16394}),
            "DDE: 不能初始化 DDE (代码: 16394)");
  EXPECT_EQ(FormatText("安装 - %s", {"产品"}), "安装 - 产品");
  EXPECT_EQ(FormatText("100%% %s%d", {"a", -5}), "100% a-5");
  EXPECT_EQ(FormatText("", {"1.09a"}), "");  // unused arguments are allowed
  EXPECT_EQ(FormatText("no directive", {}), "no directive");
}

TEST(FormatTextTest, MismatchesAreErrors) {
  // Given one integer, these fail in turn by argument type, by argument count, by an unknown
  // directive and by a lone percent sign.
  for (const char* format : {"%s", "%d %d", "%x", "50%"}) {
    EXPECT_THROW(FormatText(format, {1}), Exception) << format;
  }
  EXPECT_THROW(FormatText("%d", {"text"}), Exception);
}

}  // namespace
}  // namespace qz
