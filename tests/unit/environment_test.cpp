/*
 * Sets variables whose names differ in case and whose values differ in length, then checks that
 * EnvLookup capitalizes the name asked for, matches it in full and gives an empty value when
 * nothing is found.
 */
#include "platform/host/this_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/scratch_home.h"

namespace {

TEST(EnvLookup, CapitalizesTheNameAndMatchesExactly) {
  SavedEnvironment env;
  env.Set("DIALROLL_ENV_TEST", "value one");
  env.Set("dialroll_env_lower", "hidden");
  env.Set("Dialroll_Env_Mixed", "hidden");
  env.Set("DIALROLL_ENV_EMPTY", "");
  // Longer than a lookup gives back: of the 300 characters set, the first 255 are expected.
  env.Set("DIALROLL_ENV_LONG", std::string(300, 'v'));
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"DIALROLL_ENV_TEST", "value one"},
      {"dialroll_env_test", "value one"},
      {"Dialroll_Env_Test", "value one"},
      {"dialroll_env_lower", ""},  // looked up as DIALROLL_ENV_LOWER
      {"Dialroll_Env_Mixed", ""},
      {"DIALROLL_ENV", ""},        // a prefix of a name is not the name
      {"DIALROLL_ENV_TEST_MORE", ""},
      {"DIALROLL_ENV_EMPTY", ""},
      {"DIALROLL_ENV_MISSING", ""},
      {"DIALROLL_ENV_LONG", std::string(255, 'v')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(View(EnvLookup(c.name)), c.value) << c.name;
  }
}

}  // namespace
