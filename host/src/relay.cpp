// The relay to the account service (`api_request`): one HTTPS request per call, over libcurl.
#include "relay.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "utf8_text.h"

namespace velumo {
namespace {

using json = nlohmann::json;

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string upperCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Percent-encodes what a URL cannot hold, as a browser's URL parser would: controls, space, quotes,
// angle brackets, backquote and every non-ASCII byte; braces only in the path, "'" only after it
// (the URL Standard's sets for https paths, queries and fragments, merged). Tabs and line breaks
// are dropped and backslashes in the path become "/", as the URL Standard says for https addresses.
std::string encodeForUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  bool inPath = true;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '?' || c == '#') inPath = false;
    const bool encode = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' ||
                        (inPath && (c == '{' || c == '}')) || (!inPath && c == '\'');
    if (inPath && c == '\\') {
      out += '/';
    } else if (encode) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

struct Origin {
  std::string scheme, host, port;
  bool hasCredentials = false;
};

std::optional<Origin> originOf(CURLU* url) {
  auto scheme = urlPart(url, CURLUPART_SCHEME);
  auto host = urlPart(url, CURLUPART_HOST);
  auto port = urlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  std::transform(host->begin(), host->end(), host->begin(),
                 [](unsigned char c) { return std::tolower(c); });
  Origin origin{*scheme, *host, *port};
  origin.hasCredentials =
      urlPart(url, CURLUPART_USER).has_value() || urlPart(url, CURLUPART_PASSWORD).has_value();
  return origin;
}

// What one transfer collects through libcurl's callbacks.
struct Transfer {
  std::string body;
  long currentStatus = 0;
  bool currentHasLocation = false;
  // True once the headers of the response that will not be followed any further have arrived, so
  // a failure after that is a failure to read the body rather than to get an answer.
  bool finalHeadersReceived = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response starts; anything received before belonged to a redirect.
    transfer->body.clear();
    transfer->currentHasLocation = false;
    const auto space = line.find(' ');
    transfer->currentStatus = space == std::string_view::npos
                                  ? 0
                                  : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line.size() >= 9 && upperCase(std::string(line.substr(0, 9))) == "LOCATION:") {
    transfer->currentHasLocation = true;
  } else if (line == "\r\n" || line == "\n") {
    const long s = transfer->currentStatus;
    const bool followed =
        transfer->currentHasLocation && (s == 301 || s == 302 || s == 303 || s == 307 || s == 308);
    if (s >= 200 && !followed) transfer->finalHeadersReceived = true;
  }
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

RelayOutcome failure(std::string text) { return {false, nullptr, std::move(text)}; }

}  // namespace

json relayBodyValue(const std::string& bodyBytes) {
  std::string text = utf8Lossy(bodyBytes);
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return json(std::move(text));
  return parsed;
}

Relay::Relay(std::string baseUrl, RelayOptions options)
    : baseUrl_(std::move(baseUrl)), options_(std::move(options)) {
  initialiseCurlOnce();
}

std::optional<std::string> Relay::addressFor(const std::string& baseUrl, const std::string& path,
                                             std::string& error) {
  const auto refuse = [&] {
    error = "Ruta no permitida para el servicio de cuentas: " + path;
    return std::nullopt;
  };
  // A path that does not start a new path segment could turn the base's host into a user name or
  // extend it ("@otro.host", ".otro.host"); "//" reads as another host to many URL readers.
  if (path.empty() || path[0] != '/' || path.rfind("//", 0) == 0 || path.rfind("/\\", 0) == 0)
    return refuse();

  UrlHandle base(curl_url());
  UrlHandle target(curl_url());
  if (!base || !target) {
    error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return std::nullopt;
  }
  if (curl_url_set(base.get(), CURLUPART_URL, baseUrl.c_str(), 0) != CURLUE_OK) {
    error = "La dirección del servicio de cuentas no es válida: " + baseUrl;
    return std::nullopt;
  }
  const std::string combined = baseUrl + encodeForUrl(path);
  if (curl_url_set(target.get(), CURLUPART_URL, combined.c_str(), 0) != CURLUE_OK) return refuse();

  const auto baseOrigin = originOf(base.get());
  const auto targetOrigin = originOf(target.get());
  if (!baseOrigin || !targetOrigin || targetOrigin->hasCredentials ||
      targetOrigin->scheme != baseOrigin->scheme || targetOrigin->host != baseOrigin->host ||
      targetOrigin->port != baseOrigin->port) {
    return refuse();
  }
  auto address = urlPart(target.get(), CURLUPART_URL);
  if (!address) return refuse();
  return address;
}

RelayOutcome Relay::send(const RelayRequest& request) const {
  const std::string method = upperCase(request.method);
  if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE") {
    return failure("Método no soportado: " + method);
  }
  std::string refusal;
  const auto address = addressFor(baseUrl_, request.path, refusal);
  if (!address) return failure(refusal);

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failure(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  CURL* c = easy.get();

  curl_slist* rawHeaders = nullptr;
  const auto addHeader = [&](const std::string& h) {
    curl_slist* next = curl_slist_append(rawHeaders, h.c_str());
    if (next != nullptr) rawHeaders = next;
    return next != nullptr;
  };
  bool headersOk =
      addHeader("Content-Type: application/json") && addHeader("Accept: application/json") &&
      addHeader("Expect:");  // sends large bodies at once instead of waiting for 100-continue
  if (request.token) headersOk = headersOk && addHeader("Authorization: Bearer " + *request.token);
  std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders);
  if (!headersOk) return failure(curl_easy_strerror(CURLE_OUT_OF_MEMORY));

  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode setup = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_URL, address->c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Keeps libcurl's rule that Authorization is not sent on to another host or port after a
  // redirect.
  set(CURLOPT_UNRESTRICTED_AUTH, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) set(CURLOPT_CAINFO, options_.caFile.c_str());
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, onBody);
  set(CURLOPT_WRITEDATA, &transfer);
  // A proxy's "200 Connection established" must not count as the service's answer.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, onHeader);
  set(CURLOPT_HEADERDATA, &transfer);

  if (request.body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(CURLOPT_POSTFIELDS, request.body->data());
    if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "POST") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    set(CURLOPT_POSTFIELDS, "");
  } else if (method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (setup != CURLE_OK)
    return failure(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(setup));

  const CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) {
    const std::string description =
        errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
    return failure(transfer.finalHeadersReceived ? description : "Error de red: " + description);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return {true, json{{"status", status}, {"body", relayBodyValue(transfer.body)}}, {}};
}

}  // namespace velumo
