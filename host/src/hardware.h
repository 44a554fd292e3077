// The machine identity (`get_hardware_id`): a hash of the host name and the hardware UUID.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velumo {

// Where the identity's parts come from; tests replace them.
struct HardwareSources {
  // The computer's host name, or nullopt when the system cannot give one.
  std::function<std::optional<std::string>()> hostName;
  // The hardware UUID as read (untrimmed), or nullopt when there is no source to read.
  std::function<std::optional<std::string>()> hardwareUuid;
};

// The UUID value that firmware reports when it has none; it identifies nothing.
inline constexpr const char* kBlankHardwareUuid = "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF";

// gethostname, and the UUID from `productUuidPath` when readable and meaningful, else
// `machineIdPath`.
HardwareSources systemHardwareSources(
    std::string productUuidPath = "/sys/class/dmi/id/product_uuid",
    std::string machineIdPath = "/etc/machine-id");

// 32 lower-case hexadecimal characters: the start of SHA-256 over "host|uuid" (either part may be
// missing; "fallback-id" when both are). Computed anew on every call.
std::string hardwareId(const HardwareSources& sources);

}  // namespace velumo
