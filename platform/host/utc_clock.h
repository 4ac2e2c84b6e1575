#pragma once
// The calendar time in UTC, as the sysop's files write it: ISO 8601,
// "2027-01-04T02:08:39Z".
#include <cstdint>
#include <string>
#include <string_view>

// Seconds since 1970-01-01T00:00:00Z.
int64_t UtcNowSeconds();
std::string UtcIsoText(int64_t seconds);
// Reads exactly the form UtcIsoText writes; false for anything else.
bool ReadUtcIso(std::string_view text, int64_t& seconds);
