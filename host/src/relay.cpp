// The relay to the account service (`api_request`): one HTTPS request per call, over libcurl.
#include "relay.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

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

// What one request of a call collects through libcurl's callbacks. Redirects are not followed by
// libcurl: each hop is a request of its own, checked against the service's origin first.
struct Transfer {
  std::string body;
  long status = 0;
  std::string location;  // the Location header of the current response, trimmed
  // True once the headers of a final (non-1xx) response have arrived, so a failure after that is
  // a failure to read the body rather than to get an answer.
  bool headersReceived = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response starts (after an interim 1xx one).
    transfer->body.clear();
    transfer->location.clear();
    const auto space = line.find(' ');
    transfer->status = space == std::string_view::npos
                           ? 0
                           : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line.size() >= 9 && upperCase(std::string(line.substr(0, 9))) == "LOCATION:") {
    transfer->location = std::string(trimmed(line.substr(9)));
  } else if (line == "\r\n" || line == "\n") {
    if (transfer->status >= 200) transfer->headersReceived = true;
  }
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The library's own words follow the Spanish sentence, for whoever has to find the cause.
std::string withDetail(std::string sentence, const std::string& detail) {
  if (!detail.empty()) sentence += " (" + detail + ")";
  return sentence;
}

std::string secondsText(std::chrono::milliseconds limit) {
  const auto seconds = (limit.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

// What a call that waited for a network thread adds to its message, so that its time adds up.
std::string queuedText(std::chrono::milliseconds queued) {
  if (queued < std::chrono::seconds(1)) return "";
  const auto seconds = (queued.count() + 500) / 1000;
  return "; antes la consulta esperó " + std::to_string(seconds) +
         (seconds == 1 ? " segundo" : " segundos") +
         " su turno detrás de otras consultas al servicio";
}

bool isTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return true;
    default:
      return false;
  }
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string relayPathRefusedError(const std::string& path) {
  return "Ruta no permitida para el servicio de cuentas: " + path;
}

std::string relayRedirectRefusedError(const std::string& address) {
  return "Redirección no permitida del servicio de cuentas: " + address;
}

std::string relayInvalidTokenError() {
  return "Token de sesión no válido: contiene saltos de línea u otros caracteres de control";
}

std::string relayTooManyRedirectsError() {
  return "Error de red: el servicio de cuentas redirigió la consulta más de " +
         std::to_string(kRelayMaxRedirects) + " veces seguidas";
}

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
    error = relayPathRefusedError(path);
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

namespace {

// One request of a relayed call, to an address already checked against the service's origin.
struct Hop {
  const std::string& address;
  const std::string& method;
  const std::string* body;  // null: no body
  curl_slist* headers;
  std::chrono::milliseconds connectLimit;
  std::chrono::milliseconds timeLeft;  // of the whole call's limit
  std::chrono::milliseconds queued;    // waited for a network thread before the call was sent
};

struct HopResult {
  std::optional<std::string> error;  // the call's error text when the hop failed
  long status = 0;
  std::string location;
  std::string body;
};

HopResult perform(const Hop& hop, const RelayOptions& options) {
  HopResult result;
  const auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    return fail(withDetail("No se pudo preparar la consulta al servicio de cuentas",
                           curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
  }
  CURL* c = easy.get();

  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode setup = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_URL, hop.address.c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(std::max<long long>(1, hop.connectLimit.count())));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, hop.timeLeft.count())));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) set(CURLOPT_CAINFO, options.caFile.c_str());
  set(CURLOPT_HTTPHEADER, hop.headers);
  set(CURLOPT_WRITEFUNCTION, onBody);
  set(CURLOPT_WRITEDATA, &transfer);
  // A proxy's "200 Connection established" must not count as the service's answer.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, onHeader);
  set(CURLOPT_HEADERDATA, &transfer);

  if (hop.body != nullptr) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    set(CURLOPT_POSTFIELDS, hop.body->data());
    if (hop.method != "POST") set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  } else if (hop.method == "POST") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    set(CURLOPT_POSTFIELDS, "");
  } else if (hop.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  if (setup != CURLE_OK) {
    return fail(withDetail("No se pudo preparar la consulta al servicio de cuentas",
                           errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(setup)));
  }

  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    const std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &connected);
      // The connection limit was the one that ran out only when it was not cut short by what was
      // left of the whole call's limit.
      if (connected == 0 && hop.connectLimit == options.connectTimeout &&
          hop.connectLimit < hop.timeLeft) {
        return fail(withDetail("Error de red: el servicio de cuentas no aceptó la conexión en " +
                                   secondsText(options.connectTimeout) + queuedText(hop.queued),
                               detail));
      }
      return fail(withDetail("Error de red: el servicio de cuentas no respondió en " +
                                 secondsText(std::max(options.requestTimeout - hop.queued,
                                                      std::chrono::milliseconds(1))) +
                                 queuedText(hop.queued),
                             detail));
    }
    if (transfer.headersReceived) {
      return fail(withDetail("No se pudo leer la respuesta del servicio de cuentas", detail));
    }
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
      return fail(
          withDetail("Error de red: no se encontró el servidor del servicio de cuentas", detail));
    }
    if (code == CURLE_COULDNT_CONNECT) {
      return fail(
          withDetail("Error de red: no se pudo conectar con el servicio de cuentas", detail));
    }
    if (isTlsFailure(code)) {
      return fail(withDetail(
          "Error de red: no se pudo establecer una conexión segura con el servicio de cuentas",
          detail));
    }
    return fail(
        withDetail("Error de red: falló la comunicación con el servicio de cuentas", detail));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  result.location = std::move(transfer.location);
  result.body = std::move(transfer.body);
  return result;
}

// Whether a header value would end the header line early and start another one of its own.
bool breaksHeaderLine(const std::string& value) {
  return std::any_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

}  // namespace

CommandOutcome Relay::send(const RelayRequest& request) const {
  using Clock = std::chrono::steady_clock;
  std::string method = upperCase(request.method);
  if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE") {
    return CommandOutcome::failure("Método no soportado: " + method);
  }
  if (request.token && breaksHeaderLine(*request.token))
    return CommandOutcome::failure(relayInvalidTokenError());
  std::string refusal;
  auto address = addressFor(baseUrl_, request.path, refusal);
  if (!address) return CommandOutcome::failure(refusal);

  curl_slist* rawHeaders = nullptr;
  const auto addHeader = [&](const std::string& h) {
    curl_slist* next = curl_slist_append(rawHeaders, h.c_str());
    if (next != nullptr) rawHeaders = next;
    return next != nullptr;
  };
  bool headersOk =
      addHeader("Content-Type: application/json") && addHeader("Accept: application/json") &&
      addHeader("Expect:");  // sends large bodies at once instead of waiting for 100-continue
  // Redirects never leave the service's origin, so the token may go with every hop.
  if (request.token) headersOk = headersOk && addHeader("Authorization: Bearer " + *request.token);
  std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders);
  if (!headersOk) {
    return CommandOutcome::failure(
        withDetail("No se pudo preparar la consulta al servicio de cuentas",
                   curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
  }

  UrlHandle base(curl_url());
  UrlHandle current(curl_url());
  if (!base || !current ||
      curl_url_set(base.get(), CURLUPART_URL, baseUrl_.c_str(), 0) != CURLUE_OK ||
      curl_url_set(current.get(), CURLUPART_URL, address->c_str(), 0) != CURLUE_OK) {
    return CommandOutcome::failure(relayPathRefusedError(request.path));
  }
  const auto serviceOrigin = originOf(base.get());
  if (!serviceOrigin) return CommandOutcome::failure(relayPathRefusedError(request.path));

  const std::string* body = request.body ? &*request.body : nullptr;
  const auto sent = Clock::now();
  const auto asked = std::min(request.askedAt.value_or(sent), sent);
  const auto queued = std::chrono::duration_cast<std::chrono::milliseconds>(sent - asked);
  const auto deadline = asked + options_.requestTimeout;
  for (int redirects = 0;; ++redirects) {
    const auto timeLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (timeLeft.count() <= 0) {
      if (redirects == 0) {
        return CommandOutcome::failure(
            "Error de red: la consulta no llegó a enviarse en " +
            secondsText(options_.requestTimeout) +
            ": todo ese tiempo esperó su turno detrás de otras consultas al servicio "
            "de cuentas");
      }
      return CommandOutcome::failure("Error de red: el servicio de cuentas no respondió en " +
                                     secondsText(options_.requestTimeout));
    }
    const HopResult hop = perform({*address, method, body, headers.get(),
                                   std::min(options_.connectTimeout, timeLeft), timeLeft, queued},
                                  options_);
    if (hop.error) return CommandOutcome::failure(*hop.error);
    if (!isRedirect(hop.status) || hop.location.empty()) {
      return CommandOutcome::success(
          json{{"status", hop.status}, {"body", relayBodyValue(hop.body)}});
    }
    if (redirects == kRelayMaxRedirects)
      return CommandOutcome::failure(relayTooManyRedirectsError());

    // The next address is read relative to the current one, as a browser reads a Location.
    const std::string location = encodeForUrl(hop.location);
    if (curl_url_set(current.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
      return CommandOutcome::failure(relayRedirectRefusedError(utf8Lossy(hop.location)));
    }
    auto next = urlPart(current.get(), CURLUPART_URL);
    const auto nextOrigin = originOf(current.get());
    if (!next || !nextOrigin || nextOrigin->hasCredentials ||
        nextOrigin->scheme != serviceOrigin->scheme || nextOrigin->host != serviceOrigin->host ||
        nextOrigin->port != serviceOrigin->port) {
      return CommandOutcome::failure(
          relayRedirectRefusedError(next ? utf8Lossy(*next) : utf8Lossy(hop.location)));
    }
    // A 303 asks for the answer with GET; a 301 or 302 after a POST does too, as browsers do. A
    // 307 or 308 repeats the request as it was, body included.
    if (hop.status == 303 || ((hop.status == 301 || hop.status == 302) && method == "POST")) {
      method = "GET";
      body = nullptr;
    }
    address = std::move(next);
  }
}

}  // namespace velumo
