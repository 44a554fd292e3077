// The machine identity (`get_hardware_id`): a hash of the host name and the hardware UUID.
#include "hardware.h"

#include <openssl/evp.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "utf8_text.h"

namespace velumo {
namespace {

std::string trimmed(const std::string& s) {
  constexpr const char* kSpace = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string sha256Hex(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    // Only a broken crypto library gets here; the identity must still be a value.
    length = 0;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  hex.resize(64, '0');
  return hex;
}

}  // namespace

HardwareSources systemHardwareSources(std::string productUuidPath, std::string machineIdPath) {
  HardwareSources sources;
  sources.hostName = []() -> std::optional<std::string> {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
    return std::string(name.data());
  };
  sources.hardwareUuid = [productUuidPath, machineIdPath]() -> std::optional<std::string> {
    // product_uuid is usually readable only by root, and cheap boards report the blank UUID;
    // machine-id then keeps two computers with one host name apart.
    if (auto uuid = readWholeFile(productUuidPath)) {
      const std::string value = trimmed(*uuid);
      if (!value.empty() && ::strcasecmp(value.c_str(), kBlankHardwareUuid) != 0) return uuid;
    }
    return readWholeFile(machineIdPath);
  };
  return sources;
}

std::string hardwareId(const HardwareSources& sources) {
  std::vector<std::string> parts;
  if (sources.hostName) {
    if (auto name = sources.hostName()) parts.push_back(utf8Lossy(*name));
  }
  if (sources.hardwareUuid) {
    if (auto raw = sources.hardwareUuid()) {
      const std::string uuid = trimmed(utf8Lossy(*raw));
      if (!uuid.empty() && uuid != kBlankHardwareUuid) parts.push_back(uuid);
    }
  }
  if (parts.empty()) parts.emplace_back("fallback-id");

  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i == 0 ? "" : "|") + parts[i];
  return sha256Hex(joined).substr(0, 32);
}

}  // namespace velumo
