// A plain row's fields read back: every byte value at every place of a
// row of the door's form, against a byte-by-byte reading of the form.
#include <gtest/gtest.h>

#include <string>

#include "adder/list_store.h"

namespace {

// "| " name (27) "| " number (22) "| " group (23) "|": 79 bytes.
const std::string kRow = std::string("| ") + "Night Owl BBS" + std::string(14, ' ') + "| " +
                         "bbs.example.org:2323" + std::string(2, ' ') + "| " + "Hamburg" +
                         std::string(16, ' ') + "|";

bool Typeable(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

// The form read one byte at a time: the bars and blanks in place, every
// other byte typeable.
bool RefForm(const std::string& row) {
  if (row.size() != 79) return false;
  for (size_t i = 0; i < row.size(); ++i) {
    bool bar = i == 0 || i == 29 || i == 53 || i == 78, blank = i == 1 || i == 30 || i == 54;
    if (bar && row[i] != '|') return false;
    if (blank && row[i] != ' ') return false;
    if (!Typeable(static_cast<unsigned char>(row[i]))) return false;
  }
  return true;
}

TEST(RowFields, EveryByteAtEveryPlace) {
  ASSERT_EQ(kRow.size(), 79u);
  for (size_t at = 0; at < kRow.size(); ++at) {
    for (int b = 0; b < 256; ++b) {
      std::string row = kRow;
      row[at] = static_cast<char>(b);
      RowFields views;
      Entry counted;
      bool want = RefForm(row);
      ASSERT_EQ(PlainRowFields(row, views), want) << "byte " << b << " at " << at;
      ASSERT_EQ(ParsePlainRow(row, counted), want) << "byte " << b << " at " << at;
      if (!want) continue;
      // Each field is its 27, 22 or 23 bytes with the blanks at the end off.
      auto trimmed = [&row](size_t from, size_t width) {
        std::string f = row.substr(from, width);
        f.erase(f.find_last_not_of(' ') + 1);
        return f;
      };
      ASSERT_EQ(views.name, trimmed(2, 27)) << at;
      ASSERT_EQ(views.number, trimmed(31, 22)) << at;
      ASSERT_EQ(views.group, trimmed(55, 23)) << at;
      ASSERT_EQ(View(counted.name), views.name);
      ASSERT_EQ(View(counted.number), views.number);
      ASSERT_EQ(View(counted.group), views.group);
    }
  }
}

TEST(RowFields, PaddingAndLengths) {
  RowFields views;
  std::string blank = "| " + std::string(27, ' ') + "| " + std::string(22, ' ') + "| " +
                      std::string(23, ' ') + "|";
  ASSERT_TRUE(PlainRowFields(blank, views));
  EXPECT_EQ(views.name, "");
  EXPECT_EQ(views.number, "");
  EXPECT_EQ(views.group, "");
  std::string full = "| " + std::string(27, 'n') + "| " + std::string(22, 'u') + "| " +
                     std::string(23, 'g') + "|";
  ASSERT_TRUE(PlainRowFields(full, views));
  EXPECT_EQ(views.name, std::string(27, 'n'));
  EXPECT_EQ(views.group, std::string(23, 'g'));
  // Blanks inside a field stay; one row too short or too long is no row.
  std::string inner = "| a  b" + std::string(23, ' ') + "| " + std::string(22, ' ') + "| " +
                      std::string(23, ' ') + "|";
  ASSERT_TRUE(PlainRowFields(inner, views));
  EXPECT_EQ(views.name, "a  b");
  EXPECT_FALSE(PlainRowFields(full.substr(1), views));
  EXPECT_FALSE(PlainRowFields(full + " ", views));
  EXPECT_FALSE(PlainRowFields(full + "|", views));
}

}  // namespace
