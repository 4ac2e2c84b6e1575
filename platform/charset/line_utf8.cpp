#include "platform/charset/line_utf8.h"

#include <cstring>
#include <string>

namespace {

struct Utf8Form {
  uint8_t length;
  uint8_t bytes[kUtf8PerCp437];
};

// The UTF-8 forms of bytes 80h-FFh, worked out once.
struct HighForms {
  Utf8Form forms[128];
  HighForms() {
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string text;
      AppendUtf8(text, Cp437ToUnicode(static_cast<uint8_t>(b)));
      Utf8Form& f = forms[b - 0x80];
      f.length = static_cast<uint8_t>(text.size());
      std::memcpy(f.bytes, text.data(), text.size());
    }
  }
};

const HighForms& High() {
  static const HighForms high;
  return high;
}

}  // namespace

size_t Cp437ToUtf8Into(const uint8_t* in, size_t n, uint8_t* out, size_t room,
                       size_t& taken) {
  const HighForms& high = High();
  size_t written = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    uint8_t b = in[i];
    if (b < 0x80) {
      if (written == room) break;
      out[written++] = b;
      continue;
    }
    const Utf8Form& f = high.forms[b - 0x80];
    if (room - written < f.length) break;
    std::memcpy(out + written, f.bytes, f.length);
    written += f.length;
  }
  taken = i;
  return written;
}

size_t Utf8ToCp437InPlace(Utf8Decoder& d, uint8_t* bytes, size_t n) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    Utf8Result r = Utf8Step(d, bytes[i]);
    if (r.status == Utf8Status::NotUtf8 && r.retry) r = Utf8Step(d, bytes[i]);
    // A character CP437 shows only in its control range (♪ at 0Dh, ⌂ at
    // 7Fh) would act as Enter or Delete: dropped, as one CP437 lacks.
    bool shown = r.codePoint < 0x80 || r.cp437 >= 0x80;
    if (r.status == Utf8Status::Character && r.cp437 >= 0 && shown)
      bytes[kept++] = static_cast<uint8_t>(r.cp437);
  }
  return kept;
}
