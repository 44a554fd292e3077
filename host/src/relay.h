// The relay to the account service (`api_request`): one HTTPS request per call, over libcurl.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "result.h"

namespace velumo {

// How long a relayed request may wait on the network. A service that accepts and never answers (a
// firewall that drops packets, a proxy that holds the connection) then costs the page a network
// error within seconds instead of a screen that waits for ever. The request limit covers the whole
// call: connecting, sending, every redirect and reading the answer. Both come from the build
// settings (velumo-settings.json), which give the designer's own wait too.
inline constexpr std::chrono::seconds kRelayConnectTimeout{settings::kNetworkConnectSeconds};
inline constexpr std::chrono::seconds kRelayRequestTimeout{settings::kNetworkRequestSeconds};

// Redirects followed in a row before the call fails.
inline constexpr int kRelayMaxRedirects = 10;

// The argument object of `api_request`.
struct RelayRequest {
  std::string method;                // any letter case
  std::string path;                  // appended to the base URL; must begin with "/"
  std::optional<std::string> body;   // sent unchanged; none sends no body
  std::optional<std::string> token;  // none sends no Authorization header
  // When the page asked: the call's limit counts from then, also while it waits for a network
  // thread behind other calls. Unset: when it is sent.
  std::optional<std::chrono::steady_clock::time_point> askedAt = std::nullopt;
};

struct RelayOptions {
  // Trust only this CA bundle instead of the system's roots; used by tests against a local
  // stand-in.
  std::string caFile;
  std::chrono::milliseconds connectTimeout = kRelayConnectTimeout;
  std::chrono::milliseconds requestTimeout = kRelayRequestTimeout;
};

class Relay {
 public:
  // `baseUrl` is the account service's https origin, without a trailing "/".
  explicit Relay(std::string baseUrl, RelayOptions options = {});

  // Safe to call from several threads at once; each call uses a client of its own. Only the base
  // URL's origin is ever contacted: a redirect elsewhere (another scheme, host or port) ends the
  // call with an error instead of being followed.
  // {status, body} on success, the error text otherwise. An HTTP error status is a success.
  CommandOutcome send(const RelayRequest& request) const;

  // The address base URL + path, or nullopt with `error` set when the path would leave the base
  // URL's origin (another host, port, scheme or credentials in the address).
  static std::optional<std::string> addressFor(const std::string& baseUrl, const std::string& path,
                                               std::string& error);

 private:
  std::string baseUrl_;
  RelayOptions options_;
};

// Turns a response body into the reply's `body`: parsed JSON, or else the text as a JSON string.
nlohmann::json relayBodyValue(const std::string& bodyBytes);

// Error texts of the relay's own refusals, shared with tests that check them exactly.
std::string relayPathRefusedError(const std::string& path);
std::string relayRedirectRefusedError(const std::string& address);
std::string relayInvalidTokenError();
std::string relayTooManyRedirectsError();

}  // namespace velumo
