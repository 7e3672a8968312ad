// DOS key bytes as the key tests write and compare them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Each byte as two hex digits and a blank, so that a failure shows which.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// An extended key: 0, then the scan code.
inline std::string Ext(uint8_t scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }
