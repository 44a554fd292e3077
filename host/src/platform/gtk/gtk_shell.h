// Shared state and entry points of the GTK/WebKitGTK window shell, internal to this folder.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velumo {
class CommandDispatcher;
class DocumentStore;
}  // namespace velumo

namespace velumo::platform::gtk {

// Lives for the whole run; every window and web view of the program hangs off it.
struct ShellState {
  bool automation = false;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* contentManager = nullptr;
  WebKitSettings* settings = nullptr;
  GtkWindow* mainWindow = nullptr;
  WebKitWebView* mainView = nullptr;
  bool mainViewHandedToAutomation = false;
  bool closeAsked = false;         // the page is deciding whether the main window may close
  std::string lastDownloadFolder;  // proposed again by the next download's save dialog
};

// The origin the documents are served under, and the start location.
inline constexpr const char* kDocumentScheme = "velumo";
inline constexpr const char* kDocumentHost = "app";
inline constexpr const char* kStartLocation = "velumo://app/index.html";

void registerDocumentScheme(WebKitWebContext* context, const DocumentStore& documents);

// Installs the page scripts (bridge, external links) and their two message handlers.
void installPageFacilities(WebKitUserContentManager* manager, const CommandDispatcher& commands);

// A web view with the program's settings and facilities; `related` shares its web process
// (windows a WebDriver session opens).
WebKitWebView* createWebView(ShellState& shell, WebKitWebView* related);

// A secondary window around `view` (windows a WebDriver session opens); shown when the page is
// ready, destroyed when the page or the user closes it.
GtkWindow* createSecondaryWindow(ShellState& shell, WebKitWebView* view);

// Gives downloads a native save dialog.
void handleDownloads(ShellState& shell);

// Opens `window` at its remembered size, position and maximised state (from a state file in
// `dataFolder`) and keeps that file up to date while the window lives.
void rememberWindowPlace(GtkWindow* window, const std::string& dataFolder, int defaultWidth,
                         int defaultHeight, int minimumWidth, int minimumHeight);

// The program's icon in all sizes, from the compiled-in icon store.
GList* programIcons();

}  // namespace velumo::platform::gtk
