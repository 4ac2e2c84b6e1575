// The number field read as an address, a telephone number or text.
//
// Checked against a second reading, by regular expressions for the forms
// and the system's inet_pton for the IP addresses:
// - the kind, protocol, host (in lower case) and port agree;
// - a telephone number's digits are the field's digits;
// - an address written as the tool writes it reads back as the same
//   address.
#include <arpa/inet.h>

#include <cstdint>
#include <regex>
#include <string>

#include "adder/list_store.h"
#include "fuzz_support.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool RefDnsName(const std::string& host) {
  static const std::regex kName("([a-z0-9-]{1,63}\\.)+[a-z0-9-]*[a-z][a-z0-9-]*",
                                std::regex::icase);
  if (host.size() > 253 || !std::regex_match(host, kName)) return false;
  size_t last = host.rfind('.');
  return host.size() - last - 1 <= 63;
}

bool RefIp(int family, const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(family, host.c_str(), bytes) == 1;
}

NumberField RefRead(const std::string& field) {
  static const std::regex kAddress(
      "(?:(telnet|ssh|rlogin)://)?(?:\\[([^\\]]*)\\]|([^:\\[\\]/]*))(?::([1-9][0-9]{0,4}))?",
      std::regex::icase);
  static const std::regex kPhone("[0-9 +()/.-]*");
  NumberField r;
  std::smatch m;
  if (field.find('\0') == std::string::npos && std::regex_match(field, m, kAddress)) {
    std::string scheme = Lower(m[1].str());
    bool bracketed = m[2].matched;
    std::string host = bracketed ? m[2].str() : m[3].str();
    bool hostOk = bracketed ? RefIp(AF_INET6, host) && host.find('%') == std::string::npos
                            : RefIp(AF_INET, host) || RefDnsName(host);
    long port = m[4].matched ? std::stol(m[4].str()) : -1;
    if (hostOk && port <= 65535) {
      r.kind = NumberKind::Address;
      r.address.protocol = scheme == "ssh"      ? BoardProtocol::Ssh
                           : scheme == "rlogin" ? BoardProtocol::Rlogin
                                                : BoardProtocol::Telnet;
      uint16_t defaults[] = {23, 22, 513};
      r.address.port = port > 0 ? static_cast<uint16_t>(port)
                                : defaults[static_cast<int>(r.address.protocol)];
      r.address.host = Lower(host);
      return r;
    }
  }
  if (field.find('\0') == std::string::npos && std::regex_match(field, kPhone)) {
    std::string digits;
    for (char c : field)
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() >= 5) {
      r.kind = NumberKind::Phone;
      r.digits = digits;
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300) return 0;  // the regular expressions recurse by length
  std::string field(reinterpret_cast<const char*>(data), size);
  NumberField got = ReadNumberField(field);
  NumberField want = RefRead(field);
  FUZZ_CHECK(got.kind == want.kind, "kind %d, second reading %d: \"%s\"",
             static_cast<int>(got.kind), static_cast<int>(want.kind), field.c_str());
  if (got.kind == NumberKind::Address) {
    FUZZ_CHECK(AddressText(got.address) == AddressText(want.address), "%s, second reading %s",
               AddressText(got.address).c_str(), AddressText(want.address).c_str());
    NumberField again = ReadNumberField(AddressText(got.address));
    FUZZ_CHECK(again.kind == NumberKind::Address &&
                   AddressText(again.address) == AddressText(got.address),
               "%s does not read back", AddressText(got.address).c_str());
  }
  if (got.kind == NumberKind::Phone)
    FUZZ_CHECK(got.digits == want.digits, "digits %s, second reading %s", got.digits.c_str(),
               want.digits.c_str());
  return 0;
}
