// Key decoding for the terminal: the escape sequences of xterm, VT220, rxvt
// and the Linux console, Alt+key (ESC and the key), UTF-8, and the few bytes DOS sees
// differently (7F, the LF of CR LF, 00).
#include "console/keys.h"

#include <string_view>

#include "base/utf8.h"
#include "console/cp437.h"
#include "console/pc_keys.h"

namespace {

// One row per sequence as the terminal sends it, ESC left out and without a
// modifier parameter: "[1;5A" and "O5A" are looked up as "[A" and "OA",
// "[17;2~" and rxvt's "[17$" as "[17~". Some terminals send a modified key
// as a sequence of its own; its row carries the modifier.
struct KeyRow {
  std::string_view sequence;
  Key key;
  uint8_t modifiers = 0;
  char ch = 0;
};
constexpr KeyRow kKeyTable[] = {
    // Cursor keys: normal (xterm, VT220, Linux) and application mode.
    {"[A", kUp}, {"[B", kDown}, {"[C", kRight}, {"[D", kLeft},
    {"OA", kUp}, {"OB", kDown}, {"OC", kRight}, {"OD", kLeft},
    // rxvt: Shift+arrows and Ctrl+arrows.
    {"[a", kUp, kShift}, {"[b", kDown, kShift}, {"[c", kRight, kShift}, {"[d", kLeft, kShift},
    {"Oa", kUp, kCtrl}, {"Ob", kDown, kCtrl}, {"Oc", kRight, kCtrl}, {"Od", kLeft, kCtrl},
    // Home and End: xterm, VT220 and Linux, rxvt.
    {"[H", kHome}, {"[F", kEnd}, {"OH", kHome}, {"OF", kEnd},
    {"[1~", kHome}, {"[4~", kEnd}, {"[7~", kHome}, {"[8~", kEnd},
    // The editing keypad.
    {"[2~", kInsert}, {"[3~", kDelete}, {"[5~", kPgUp}, {"[6~", kPgDn},
    // F1-F4: VT100 and xterm, VT220 and rxvt; F1-F5 of the Linux console.
    {"OP", kF1}, {"OQ", kF2}, {"OR", kF3}, {"OS", kF4},
    {"[11~", kF1}, {"[12~", kF2}, {"[13~", kF3}, {"[14~", kF4},
    {"[[A", kF1}, {"[[B", kF2}, {"[[C", kF3}, {"[[D", kF4}, {"[[E", kF5},
    // F5-F12.
    {"[15~", kF5}, {"[17~", kF6}, {"[18~", kF7}, {"[19~", kF8},
    {"[20~", kF9}, {"[21~", kF10}, {"[23~", kF11}, {"[24~", kF12},
    // Shift+F3-F10 of rxvt and PuTTY, which send F13-F20 for them (their
    // Shift+F1 and F2 are the same as F11 and F12).
    {"[25~", kF3, kShift}, {"[26~", kF4, kShift}, {"[28~", kF5, kShift},
    {"[29~", kF6, kShift}, {"[31~", kF7, kShift}, {"[32~", kF8, kShift},
    {"[33~", kF9, kShift}, {"[34~", kF10, kShift},
    // Shift+Tab.
    {"[Z", kBackTab},
    // The numeric keypad in application mode types its characters.
    {"OM", kCharacter, 0, '\r'}, {"Oj", kCharacter, 0, '*'}, {"Ok", kCharacter, 0, '+'},
    {"Ol", kCharacter, 0, ','},  {"Om", kCharacter, 0, '-'}, {"On", kCharacter, 0, '.'},
    {"Oo", kCharacter, 0, '/'},  {"Op", kCharacter, 0, '0'}, {"Oq", kCharacter, 0, '1'},
    {"Or", kCharacter, 0, '2'},  {"Os", kCharacter, 0, '3'}, {"Ot", kCharacter, 0, '4'},
    {"Ou", kCharacter, 0, '5'},  {"Ov", kCharacter, 0, '6'}, {"Ow", kCharacter, 0, '7'},
    {"Ox", kCharacter, 0, '8'},  {"Oy", kCharacter, 0, '9'}, {"OX", kCharacter, 0, '='},
};

void Emit(const KeyRow& row, int modifiers, std::string& keys) {
  if (row.key == kCharacter) {
    if (!(modifiers & kAlt)) keys += row.ch;
    else if (int code = AltScanCode(static_cast<uint8_t>(row.ch)); code >= 0)
      Extended(keys, static_cast<uint8_t>(code));
    return;
  }
  Extended(keys, ScanCodeOf(row.key, modifiers | row.modifiers));
}

const KeyRow* FindRow(std::string_view sequence) {
  for (const KeyRow& row : kKeyTable)
    if (row.sequence == sequence) return &row;
  return nullptr;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Modifiers from an xterm parameter (1 + Shift + 2 Alt + 4 Ctrl), or -1.
int ModifierParameter(std::string_view s) {
  if (!IsDigits(s) || s.size() > 3) return -1;
  int m = 0;
  for (char c : s) m = m * 10 + (c - '0');
  return m >= 1 ? (m - 1) & (kShift | kAlt | kCtrl) : -1;
}

// A finished sequence (after ESC): its keys, with `extra` modifiers too, or
// nothing if it is unknown.
void Decode(std::string_view seq, int extra, std::string& keys) {
  if (const KeyRow* row = FindRow(seq)) {
    Emit(*row, extra, keys);
    return;
  }
  char intro = seq[0];
  char final = seq.back();
  std::string_view params = seq.substr(1, seq.size() - 2);
  std::string_view first = params.substr(0, params.find(';'));
  std::string_view rest =
      first.size() < params.size() ? params.substr(first.size() + 1) : std::string_view{};

  if (intro == '[' && (final == '~' || final == '$' || final == '^' || final == '@')) {
    // "[n;m~", or rxvt's "[n$" (Shift), "[n^" (Ctrl), "[n@" (Ctrl+Shift).
    if (!IsDigits(first)) return;
    int modifiers = 0;
    if (final == '~') {
      if (rest.empty()) return;  // plain forms are all in the table
      modifiers = ModifierParameter(rest);
      if (modifiers < 0) return;
    } else {
      if (!rest.empty()) return;
      modifiers = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;
    }
    std::string base = "[" + std::string(first) + "~";
    if (const KeyRow* row = FindRow(base)) Emit(*row, modifiers | extra, keys);
    return;
  }

  // "[1;mX" (xterm), "OmX" and "[mX" (older xterm): a letter key with
  // modifiers. F1-F4 have SS3 forms only, the arrows both.
  std::string_view modifier_text = rest.empty() ? first : rest;
  if (!rest.empty() && first != "1") return;
  int modifiers = ModifierParameter(modifier_text);
  if (modifiers < 0) return;
  for (char other : {intro, intro == '[' ? 'O' : '['}) {
    char base[2] = {other, final};
    if (const KeyRow* row = FindRow(std::string_view(base, 2))) {
      Emit(*row, modifiers | extra, keys);
      return;
    }
  }
}

// A byte with no sequence pending.
void Ground(KeyDecoder& d, uint8_t byte, std::string& keys) {
  bool was_cr = d.after_cr;
  d.after_cr = false;
  if (byte == 0x1B) {
    d.state = KeyDecoder::kEscape;
    return;
  }
  if (byte == 0x00) {
    Extended(keys, 0x03);  // Ctrl-@, as on DOS
    return;
  }
  if (byte == 0x0D) {
    d.after_cr = true;
    keys += '\r';
    return;
  }
  if (byte == 0x0A) {
    // Enter is CR; a terminal in newline mode sends CR LF for it. Any other
    // LF is Ctrl-J, a byte like any other.
    if (!was_cr) keys += '\n';
    return;
  }
  bool erase_is_control = d.erase != 0 && d.erase < 0x20 && d.erase != 0x1B;
  if (byte == 0x7F || (erase_is_control && byte == d.erase)) {
    keys += '\b';
    return;
  }
  if (byte < 0x80) {
    keys += static_cast<char>(byte);
    return;
  }
  if (d.ascii) {
    if (d.charset && d.charset->typed[byte] >= 0) keys += static_cast<char>(d.charset->typed[byte]);
    return;
  }
  // A UTF-8 lead byte; a stray continuation byte or an invalid lead is dropped.
  int length = Utf8Length(byte);
  if (length < 2) return;
  d.state = KeyDecoder::kUtf8;
  d.pending.assign(1, static_cast<char>(byte));
  d.utf8_left = length - 1;
}

void FinishUtf8(KeyDecoder& d, std::string& keys) {
  char32_t cp = DecodeUtf8(d.pending);
  d.state = KeyDecoder::kGround;
  d.pending.clear();
  if (cp == kNotUtf8) return;
  int byte = Cp437FromCodePoint(cp);
  if (byte >= 0) keys += static_cast<char>(byte);
}

constexpr size_t kLongestSequence = 32;

}  // namespace

void KeyFeed(KeyDecoder& d, uint8_t byte, std::string& keys) {
  switch (d.state) {
    case KeyDecoder::kGround:
      Ground(d, byte, keys);
      return;

    case KeyDecoder::kEscape:
      d.after_cr = byte == 0x0D;  // Alt+Enter of a newline-mode terminal: ESC CR LF
      if (byte == 0x1B) {
        // PuTTY and rxvt send Alt with a key as ESC and the key's sequence.
        d.state = KeyDecoder::kAltEscape;
        return;
      }
      if (byte == '[' || byte == 'O') {
        d.state = KeyDecoder::kSequence;
        d.pending.assign(1, static_cast<char>(byte));
        return;
      }
      d.state = KeyDecoder::kGround;
      // Alt+key; Alt with a key that has no scan code is dropped.
      if (int code = AltScanCode(byte); code >= 0) Extended(keys, static_cast<uint8_t>(code));
      return;

    case KeyDecoder::kAltEscape:
      if (byte == '[' || byte == 'O') {
        d.state = KeyDecoder::kSequence;
        d.pending.assign(1, static_cast<char>(byte));
        d.alt = true;
        return;
      }
      // No sequence follows: the first Esc is the Esc key, and the second
      // starts anew.
      keys += '\x1B';
      d.state = KeyDecoder::kEscape;
      KeyFeed(d, byte, keys);
      return;

    case KeyDecoder::kSequence: {
      if (byte < 0x20 || byte >= 0x7F) {
        // Not part of any key sequence: drop what came so far, then the byte
        // counts on its own.
        if (d.alt) keys += '\x1B';
        d.state = KeyDecoder::kGround;
        d.pending.clear();
        d.alt = false;
        Ground(d, byte, keys);
        return;
      }
      bool csi = d.pending[0] == '[';
      bool final;
      if (d.pending == "[[") final = true;  // the Linux console's F1-F5: one letter follows
      else if (d.pending == "[" && byte == '[') final = false;
      else final = byte >= 0x40 || (csi && byte == '$');  // rxvt ends Shift+key with $
      if (d.pending.size() < kLongestSequence) d.pending += static_cast<char>(byte);
      if (!final) return;
      std::string seq;
      seq.swap(d.pending);
      d.state = KeyDecoder::kGround;
      // After ESC ESC a complete sequence is one key with Alt, known or not:
      // an unknown one is dropped whole, its Esc with it.
      int extra = d.alt ? kAlt : 0;
      d.alt = false;
      if (seq.size() < kLongestSequence) Decode(seq, extra, keys);
      return;
    }

    case KeyDecoder::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        d.state = KeyDecoder::kGround;
        d.pending.clear();
        Ground(d, byte, keys);
        return;
      }
      d.pending += static_cast<char>(byte);
      if (--d.utf8_left == 0) FinishUtf8(d, keys);
      return;
  }
}

void KeyTimeout(KeyDecoder& d, std::string& keys) {
  if (d.state == KeyDecoder::kEscape) {
    keys += '\x1B';
  } else if (d.state == KeyDecoder::kAltEscape) {
    keys += "\x1B\x1B";
  } else if (d.state == KeyDecoder::kSequence) {
    // Nothing complete after ESC ESC: the first Esc is the Esc key.
    if (d.alt) keys += '\x1B';
    // ESC [ or ESC O and nothing more: Alt+[ or Alt+O.
    if (d.pending.size() == 1)
      if (int code = AltScanCode(static_cast<uint8_t>(d.pending[0])); code >= 0)
        Extended(keys, static_cast<uint8_t>(code));
  }
  d.state = KeyDecoder::kGround;
  d.pending.clear();
  d.alt = false;
}

int KeyWaitMs(const KeyDecoder& d) {
  switch (d.state) {
    case KeyDecoder::kGround: return -1;
    case KeyDecoder::kEscape:
    case KeyDecoder::kAltEscape: return kEscapeWaitMs;
    default: return kSequenceWaitMs;
  }
}
