#include "platform/host/this_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(EnvLookup, CapitalizesTheNameAndMatchesExactly) {
  setenv("DIALROLL_ENV_TEST", "value one", 1);
  setenv("dialroll_env_lower", "hidden", 1);
  setenv("Dialroll_Env_Mixed", "hidden", 1);
  setenv("DIALROLL_ENV_EMPTY", "", 1);
  setenv("DIALROLL_ENV_LONG", std::string(300, 'v').c_str(), 1);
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
  const char* names[] = {"DIALROLL_ENV_TEST", "dialroll_env_lower",
                         "Dialroll_Env_Mixed", "DIALROLL_ENV_EMPTY",
                         "DIALROLL_ENV_LONG"};
  for (const char* name : names) unsetenv(name);
}

}  // namespace
