/*
 * Checks two helpers for starting programs: one turns the errno of a refused start into a DOS
 * error number, such as ENOENT into 2, the other splits a command tail into words at blanks and
 * tabs.
 */
#include "platform/dos/program_start.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ProgramStart, DosErrorOfARefusedStart) {
  const struct {
    int err;
    uint16_t dos;
  } cases[] = {
      {0, 0},          {ENOENT, 2},  {ENOTDIR, 2}, {ENAMETOOLONG, 2}, {ELOOP, 2},
      {ENOMEM, 8},     {E2BIG, 8},   {EAGAIN, 8},  {EMFILE, 8},       {ENFILE, 8},
      {ENOSPC, 8},     {ENOEXEC, 11}, {ELIBBAD, 11}, {EACCES, 5},     {EPERM, 5},
      {EISDIR, 5},     {ETXTBSY, 5}, {EIO, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorOfProgramStart(c.err), c.dos) << c.err;
}

TEST(ProgramStart, TailSplitsAtBlanks) {
  const struct {
    const char* tail;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"42", {"42"}},
      {"  /c  dir\tx ", {"/c", "dir", "x"}},
  };
  for (const auto& c : cases) {
    // The splitter adds to the words already there, so a name stands first and is taken off before
    // the compare.
    std::vector<std::string> words = {"prog"};
    SplitCommandTail(c.tail, words);
    words.erase(words.begin());
    EXPECT_EQ(words, c.words) << "\"" << c.tail << "\"";
  }
}

}  // namespace
