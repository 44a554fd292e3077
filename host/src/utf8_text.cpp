// UTF-8 checks and lossy decoding shared by the file commands, the relay and the machine identity.
#include "utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velumo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `pos`, or 0 when it is invalid; `maximalSubpart`
// receives how many bytes the invalid prefix spans so one replacement covers it (Unicode 3.9,
// D93b).
std::size_t sequenceLength(std::string_view s, std::size_t pos, std::size_t& maximalSubpart) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  maximalSubpart = 1;
  if (lead < 0x80) return 1;

  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, hi = 0x9F;
  } else if (lead == 0xF0) {
    need = 3, lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    return 0;
  }

  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size()) return 0;
    const std::uint8_t b = byte(pos + k);
    const bool ok = (k == 1) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    maximalSubpart = k + 1;
  }
  return need + 1;
}

// End of the run of ASCII bytes starting at `pos`; project records are mostly ASCII, so this
// skips them eight bytes at a time.
std::size_t asciiRunEnd(std::string_view s, std::size_t pos) {
  while (pos + 8 <= s.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + pos, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    pos += 8;
  }
  while (pos < s.size() && static_cast<std::uint8_t>(s[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  std::size_t pos = 0, subpart = 0;
  while ((pos = asciiRunEnd(bytes, pos)) < bytes.size()) {
    const std::size_t n = sequenceLength(bytes, pos, subpart);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0, subpart = 0, validFrom = 0;
  while ((pos = asciiRunEnd(bytes, pos)) < bytes.size()) {
    const std::size_t n = sequenceLength(bytes, pos, subpart);
    if (n > 0) {
      pos += n;
      continue;
    }
    out.append(bytes.substr(validFrom, pos - validFrom));
    out += kReplacement;
    pos += subpart;
    validFrom = pos;
  }
  out.append(bytes.substr(validFrom));
  return out;
}

}  // namespace velumo
