/*
 * Checks the text DecimalText makes of long long values, at digit-count changes and both limits.
 */
#include "platform/charset/counted_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// LLONG_MIN matters because its magnitude does not fit a long long, so plain negation would
// overflow.
TEST(DecimalTextTest, PlainDecimalWithSignWhenNegative) {
  const struct {
    long long value;
    const char* text;
  } cases[] = {
      {0, "0"},          {7, "7"},           {10, "10"},
      {99, "99"},        {100, "100"},
      {4096, "4096"},    {65535, "65535"},   {-1, "-1"},
      {-32768, "-32768"}, {LLONG_MAX, "9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(View(DecimalText(c.value))), c.text) << c.value;
}

}  // namespace
