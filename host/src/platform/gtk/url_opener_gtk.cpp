// Hands an external address to the desktop's default application through GIO.
#include <gio/gio.h>

#include <iostream>

#include "external_links.h"
#include "platform/url_opener.h"

namespace velumo::platform {

bool openExternalUrl(const std::string& address) {
  if (!isExternalLinkAddress(address) ||
      !g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return false;
  }
  g_app_info_launch_default_for_uri_async(
      address.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          // The page asked for nothing it could be told about; the reason goes to the log only.
          std::cerr << "velumo-desktop: no se pudo abrir el enlace: " << error->message << "\n";
          g_error_free(error);
        }
      },
      nullptr);
  return true;
}

}  // namespace velumo::platform
