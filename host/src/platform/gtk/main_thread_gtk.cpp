// Hands work to the GTK main thread through the default main context.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/main_thread.h"

namespace velumo::platform {

void runOnMainThread(std::function<void()> task) {
  auto* heldTask = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heldTask, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void stopEventLoop() {
  runOnMainThread([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

}  // namespace velumo::platform
