// Serves the document store under velumo://app/ to the web view.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "document_store.h"
#include "gtk_shell.h"

namespace velumo::platform::gtk {

namespace {

void finishMissing(WebKitURISchemeRequest* request) {
  // A real "not found" failure, so that the page's fall-back (a script's error event, a failed
  // fetch) runs instead of it receiving some other document.
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Documento inexistente: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serveRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* documents = static_cast<const DocumentStore*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  const bool ourHost = uri != nullptr && g_uri_get_host(uri) != nullptr &&
                       g_ascii_strcasecmp(g_uri_get_host(uri), kDocumentHost) == 0;
  // The path as the address holds it (still percent-encoded): the serving rules decode it.
  const std::string path = uri != nullptr ? g_uri_get_path(uri) : "";
  if (uri != nullptr) g_uri_unref(uri);
  if (!ourHost) {
    finishMissing(request);
    return;
  }
  auto document = documents->serve(path);
  if (!document) {
    finishMissing(request);
    return;
  }
  const gsize size = document->content.size();
  auto* held = new std::string(std::move(document->content));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string contentType(document->contentType);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // Also as a header, so that the page's fetch() sees the type like any server's.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void registerDocumentScheme(WebKitWebContext* context, const DocumentStore& documents) {
  webkit_web_context_register_uri_scheme(context, kDocumentScheme, serveRequest,
                                         const_cast<DocumentStore*>(&documents), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kDocumentScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kDocumentScheme);
}

}  // namespace velumo::platform::gtk
