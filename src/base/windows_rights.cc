// The folder rights of the Windows build, as pure functions over SDDL.
#include "base/windows_rights.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The rights that let someone plant a file in a folder, take one away, or
// change who may: add a file or a folder, delete a child or the folder,
// rewrite the ACL or the owner, and the generic and maximum forms.
constexpr uint32_t kChangingRights = 0x2 | 0x4 | 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x2000000 |
                                     0x10000000 | 0x40000000;

// SDDL's two-letter rights, as their masks.
uint32_t RightOf(std::string_view code) {
  struct Row {
    const char* code;
    uint32_t mask;
  };
  static constexpr Row kRows[] = {
      {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000},
      {"RC", 0x20000},    {"SD", 0x10000},    {"WD", 0x40000},    {"WO", 0x80000},
      {"CC", 0x1},        {"DC", 0x2},        {"LC", 0x4},        {"SW", 0x8},
      {"RP", 0x10},       {"WP", 0x20},       {"DT", 0x40},       {"LO", 0x80},
      {"CR", 0x100},      {"FA", 0x1F01FF},   {"FR", 0x120089},   {"FW", 0x120116},
      {"FX", 0x1200A0},
  };
  for (const Row& row : kRows)
    if (code == row.code) return row.mask;
  // Unknown: taken as every right, so that nothing unknown is trusted.
  return 0xFFFFFFFF;
}

uint32_t RightsOf(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X"))
    return static_cast<uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 16));
  uint32_t mask = 0;
  for (size_t i = 0; i + 1 < text.size(); i += 2) mask |= RightOf(text.substr(i, 2));
  if (text.size() % 2) mask = 0xFFFFFFFF;
  return mask;
}

// The accounts that are the user, or above every user.
bool CountsAsUser(std::string_view sid, std::string_view user_sid) {
  return sid == user_sid || sid == "SY" || sid == "S-1-5-18" || sid == "BA" || sid == "S-1-5-32-544" ||
         sid == "OW" || sid == "S-1-3-4" || sid == "CO" || sid == "S-1-3-0";
}

std::vector<std::string_view> Fields(std::string_view ace) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t semi = ace.find(';');
    fields.push_back(ace.substr(0, semi));
    if (semi == std::string_view::npos) return fields;
    ace.remove_prefix(semi + 1);
  }
}

// The part of `sddl` that `tag` ('O', 'G', 'D' or 'S') leads, without the
// tag: a part starts where one of those letters and ":" stand outside an
// entry's parentheses, which no name or right contains. Empty when absent;
// `found` tells an empty one from a missing one.
std::string_view Part(std::string_view sddl, char tag, bool* found = nullptr) {
  std::string_view part;
  char current = 0;
  size_t start = 0;
  int depth = 0;
  if (found) *found = false;
  for (size_t i = 0; i <= sddl.size(); ++i) {
    bool starts = i + 1 < sddl.size() && depth == 0 && sddl[i + 1] == ':' &&
                  (sddl[i] == 'O' || sddl[i] == 'G' || sddl[i] == 'D' || sddl[i] == 'S');
    if (starts || i == sddl.size()) {
      if (current == tag) {
        if (found) *found = true;
        return sddl.substr(start, i - start);
      }
      if (i == sddl.size()) break;
      current = sddl[i];
      start = i + 2;
      ++i;
      continue;
    }
    if (sddl[i] == '(') ++depth;
    if (sddl[i] == ')') --depth;
  }
  return part;
}

}  // namespace

std::string OwnerOnlySddl(std::string_view user_sid) {
  const std::string sid(user_sid);
  return "O:" + sid + "D:P(A;OICI;FA;;;" + sid + ")";
}

FolderTrust JudgeFolder(std::string_view sddl, std::string_view user_sid) {
  if (!CountsAsUser(Part(sddl, 'O'), user_sid)) return FolderTrust::kOtherOwner;
  bool has_dacl = false;
  std::string_view dacl = Part(sddl, 'D', &has_dacl);
  if (!has_dacl || dacl.starts_with("NO_ACCESS_CONTROL")) return FolderTrust::kOthersWrite;
  for (size_t open = dacl.find('('); open != std::string_view::npos; open = dacl.find('(', open + 1)) {
    size_t close = dacl.find(')', open);
    if (close == std::string_view::npos) return FolderTrust::kOthersWrite;
    std::vector<std::string_view> f = Fields(dacl.substr(open + 1, close - open - 1));
    if (f.size() < 6) return FolderTrust::kOthersWrite;
    // Only what allows counts; an entry for the children alone is no right here.
    if (f[0] != "A" && f[0] != "OA" && f[0] != "XA" && f[0] != "ZA") continue;
    bool inherit_only = false;
    for (size_t i = 0; i + 1 < f[1].size(); i += 2) inherit_only |= f[1].substr(i, 2) == "IO";
    if (inherit_only) continue;
    if ((RightsOf(f[2]) & kChangingRights) && !CountsAsUser(f[5], user_sid)) return FolderTrust::kOthersWrite;
  }
  return FolderTrust::kTrusted;
}
