/*
 * Runs the desktop window: a GTK window around a WebKit view whose page comes from embedded files
 * on a private scheme. The page's calls arrive in receiveCall, go to the AppHost and are answered
 * later; messages from the host travel the other way through sendToPage. Both directions pass
 * through runOnMainThread, because GTK and WebKit may be touched only on the thread that runs the
 * main loop. runShell builds everything in a fixed order, blocks until the window is destroyed and
 * then takes the host down. One Shell on its stack is the state the signal handlers share.
 */
#include "shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app_host.hpp"
#include "desktop_platform.hpp"
#include "dropped_files.hpp"
#include "embedded_assets.hpp"
#include "main_thread.hpp"
#include "page_policy.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/host/sqlite_store.hpp"
#include "scheme_mapping.hpp"
#include "window_icon.hpp"

namespace qv::desktop {
namespace {

// The page posts to the message handler of this name. The signal connected in runShell carries the
// same name after "::", so the two must change together.
constexpr const char* kHandlerName = "qv";

// With QUORVANE_TIMING set, the moments of start-up go to standard error (milliseconds since the process
// started), for the start-up benchmark.
const bool kTiming = std::getenv("QUORVANE_TIMING") != nullptr;
// A steady clock, so a change of the system's time cannot distort the measured moments.
const auto kStarted = std::chrono::steady_clock::now();

void timing(const char* moment) {
  if (!kTiming) return;
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStarted).count();
  std::cerr << "quorvane-timing " << moment << " " << ms << "\n";
}

// Handlers receive a raw pointer to this, so it must stay at one address for as long as the main
// loop runs. The window is still null while the view is being set up, and the host is created
// last.
struct Shell {
  ShellOptions options;
  std::string policy;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<AppHost> host;
};

// The text of an embedded file, the page with its policy in place.
std::optional<std::string> embeddedText(const Shell& shell, std::string_view key) {
  const EmbeddedAsset* asset = findAsset(embeddedAssets(), key);
  // Nothing comes back in two cases, an unknown key and a file that fails to decompress.
  // serveRequest looks keys up beforehand and therefore reports the second.
  if (asset == nullptr) return std::nullopt;
  std::optional<std::string> bytes = decompressAsset(*asset);
  if (bytes && key == "/index.html") bytes = pageWithPolicy(std::move(*bytes), shell.policy);
  return bytes;
}

// Answers one request on the private scheme. Unknown paths still get a page, since mapRequestToKey
// falls back to "/index.html"; errors are left for foreign addresses and for files that cannot be
// unpacked.
void serveRequest(WebKitURISchemeRequest* request, gpointer data) {
  const Shell& shell = *static_cast<Shell*>(data);
  const std::string address = webkit_uri_scheme_request_get_uri(request);
  if (!isAppAddress(address)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not an address of this application");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string key = mapRequestToKey(
      address, [](std::string_view k) { return findAsset(embeddedAssets(), k) != nullptr; },
      [](std::string_view line) { std::cerr << "quorvane: " << line << "\n"; });
  std::optional<std::string> bytes = embeddedText(shell, key);
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "An embedded file is damaged");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string type = contentTypeOf(key, *bytes);
  // The body moves to the heap because GBytes wraps it without copying and WebKit may read the
  // stream after this function has returned. The free function deletes the string with the last
  // reference.
  auto* owned = new std::string(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(APP_ORIGIN).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the references made here; the request keeps what it still needs. The headers are
  // missing from this list because the response took ownership of them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Tests the start of the address, so "file:", "javascript:" and the application's own scheme all
// give false.
bool isWebOrMail(std::string_view uri) {
  return uri.rfind("https://", 0) == 0 || uri.rfind("http://", 0) == 0 || uri.rfind("mailto:", 0) == 0;
}

// Hands an address to the desktop's default program. Other schemes are dropped silently, so a link
// in the page cannot start arbitrary handlers.
void openOutside(Shell& shell, const std::string& uri) {
  if (!isWebOrMail(uri)) return;
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(shell.window), uri.c_str(), GDK_CURRENT_TIME, &error) && error) {
    std::cerr << "quorvane: could not open " << uri << ": " << error->message << "\n";
    g_error_free(error);
  }
}

// Only the application's own pages load in the window; a link to anywhere else opens in the system's
// browser when the user followed it, and new windows never open here.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // Response decisions must leave here: the cast below holds only for navigation and new-window
  // decisions.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The type is tested too, so a new-window request is never used, even for the application's own
  // address. It falls through, and openOutside ignores it because the scheme is neither web nor
  // mail.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (isAppAddress(uri) || uri == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Without a click or key press behind it, a script's navigation is dropped and opens no browser.
  if (webkit_navigation_action_is_user_gesture(action)) openOutside(shell, uri);
  webkit_policy_decision_ignore(decision);
  // TRUE tells WebKit that the decision is made, so its default handler does not run.
  return TRUE;
}

// Must run on the main thread. The message is passed as a quoted string literal, so the page
// receives JSON text that it has to parse itself. Until the page has defined qvReceive the script
// does nothing and the message is lost, because nothing is queued here.
void sendToPage(Shell& shell, const std::string& message) {
  std::string script = "window.qvReceive && window.qvReceive(";
  appendQuoted(script, message);
  script += ")";
  webkit_web_view_evaluate_javascript(shell.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Takes one call from the page. A refusal is answered at once; an accepted call is answered after
// this handler has returned. Both return TRUE, which tells WebKit that the reply is taken care of.
gboolean receiveCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  JSCContext* context = jsc_value_get_context(value);
  const char* current = webkit_web_view_get_uri(shell.view);
  // The App answers only its own page: a page from anywhere else never reaches it.
  if (current == nullptr || !isAppAddress(current) || !jsc_value_is_string(value)) {
    JSCValue* refusal = jsc_value_new_string(
        context, "{\"err\":{\"code\":\"bad_request\",\"message\":\"This page may not call the application.\"}}");
    webkit_script_message_reply_return_value(reply, refusal);
    g_object_unref(refusal);
    return TRUE;
  }
  // Static, so the timing line marks only the first accepted call of the process; refused calls do
  // not count.
  static bool first = true;
  if (first) timing("first-call");
  first = false;
  gchar* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  // The answer comes after this handler is done, so context and reply each need a reference of
  // their own. The queued function below releases both, which means the host must answer a call
  // exactly once.
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  // The host may answer from its own thread, while the JavaScript value and the reply belong to
  // the main thread; hence the hop.
  shell.host->call(std::move(message), [context, reply](std::string answer) {
    runOnMainThread([context, reply, answer = std::move(answer)] {
      JSCValue* result = jsc_value_new_string_from_bytes(
          context, g_bytes_new(answer.data(), answer.size()));
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  return TRUE;
}

// Files dropped on the window are the shell's: it takes them so that the page never navigates to them.
void filesDropped(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
                  gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  gchar** uris = gtk_selection_data_get_uris(selection);
  std::vector<std::filesystem::path> files;
  Json names = Json::array();
  // The list is null when the drop carried no addresses; the loop then does nothing and the page
  // hears of zero files.
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // Only local regular files can be attached.
    gchar* local = g_filename_from_uri(*uri, nullptr, nullptr);
    // Null for an address that is not a local file, such as a dropped web link.
    if (local == nullptr) continue;
    std::filesystem::path path(local);
    g_free(local);
    std::error_code ec;
    // With the error code, a missing or unreadable path counts as not regular instead of throwing
    // through GTK's C code.
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // The name is read before the path is moved away on the next line. Both lists grow together,
    // so an index means the same file in each.
    names.asArray().emplace_back(path.filename().string());
    files.push_back(std::move(path));
  }
  g_strfreev(uris);
  gtk_drag_finish(context, !files.empty(), FALSE, time);
  Json event = Json::object();
  event["type"] = "files-dropped";
  event["count"] = files.size();
  event["names"] = std::move(names);
  // Stored before the page is told, so a call the page makes on hearing the event finds the files.
  // The count was taken above, while the vector was still filled. A drop without usable files
  // stores an empty list.
  DroppedFiles::instance().set(std::move(files));
  sendToPage(shell, marshal(event));
}

// Adds one menu entry that runs a WebKit editing command on the view. The shortcut triggers the
// same "activate" signal as a click, so both take one path.
void addEditingItem(GtkWidget* menu, GtkAccelGroup* accel, const char* label, const char* command, guint key,
                    GdkModifierType mods, Shell* shell) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  // Only the pointer is stored, so the command must outlive the item; the callers pass string
  // constants.
  g_object_set_data(G_OBJECT(item), "qv-command", const_cast<char*>(command));
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer data) {
                     auto* s = static_cast<Shell*>(data);
                     webkit_web_view_execute_editing_command(
                         s->view, static_cast<const char*>(g_object_get_data(G_OBJECT(i), "qv-command")));
                   }),
                   shell);
  gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Builds the Edit and Window menus. The handlers read the view and the window from the shell when
// an item is activated, so the shell must outlive the menu bar.
GtkWidget* buildMenu(Shell& shell, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* edit = gtk_menu_new();
  addEditingItem(edit, accel, "_Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, GDK_CONTROL_MASK, &shell);
  addEditingItem(edit, accel, "_Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z,
                 static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), &shell);
  gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
  addEditingItem(edit, accel, "Cu_t", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, GDK_CONTROL_MASK, &shell);
  addEditingItem(edit, accel, "_Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, GDK_CONTROL_MASK, &shell);
  addEditingItem(edit, accel, "_Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, GDK_CONTROL_MASK, &shell);
  gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
  addEditingItem(edit, accel, "Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, GDK_CONTROL_MASK, &shell);
  GtkWidget* editItem = gtk_menu_item_new_with_mnemonic("_Edit");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(editItem), edit);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), editItem);

  GtkWidget* window = gtk_menu_new();
  GtkWidget* minimize = gtk_menu_item_new_with_mnemonic("Mi_nimize");
  g_signal_connect(minimize, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                     gtk_window_iconify(GTK_WINDOW(static_cast<Shell*>(data)->window));
                   }),
                   &shell);
  gtk_widget_add_accelerator(minimize, "activate", accel, GDK_KEY_m, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  gtk_menu_shell_append(GTK_MENU_SHELL(window), minimize);
  GtkWidget* zoom = gtk_menu_item_new_with_mnemonic("_Zoom");
  g_signal_connect(zoom, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                     GtkWindow* w = GTK_WINDOW(static_cast<Shell*>(data)->window);
                     // Asks the window for its state instead of remembering it, so the item also
                     // toggles correctly after the user maximized the window by other means.
                     if (gtk_window_is_maximized(w))
                       gtk_window_unmaximize(w);
                     else
                       gtk_window_maximize(w);
                   }),
                   &shell);
  gtk_menu_shell_append(GTK_MENU_SHELL(window), zoom);
  GtkWidget* windowItem = gtk_menu_item_new_with_mnemonic("_Window");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(windowItem), window);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), windowItem);
  return bar;
}

// Set by runShell once the view exists and read when an automation session asks for a view.
WebKitWebView* automationView = nullptr;

// Hands out the view already in the window, so the driver works on the running application and not
// on a second, empty view.
WebKitWebView* createViewForAutomation(WebKitAutomationSession*, gpointer) { return automationView; }

// Runs for each automation session. The view handler is connected to the session itself, so every
// new session needs its own connection.
void automationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvane");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(createViewForAutomation), nullptr);
}

}  // namespace

// Can be called from any thread, since GLib locks its queue. The function moves to the heap
// because GLib carries only a plain pointer, and functions queued at this one priority run in the
// order they were added. Default priority puts them ahead of GTK's redraws, so a busy window does
// not hold answers back.
void runOnMainThread(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  // Always queued (never run at once on the calling thread, which may hold no right to the window).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Runs once: removing the source makes GLib call the deleter passed below, which frees the
        // function.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Returns 0 after the window was closed, 1 when the display, the database or the web view cannot
// be opened, and 2 when no page policy can be made from the options. Blocks the calling thread,
// which becomes the main thread for GTK.
int runShell(const ShellOptions& options) {
  // Chosen before the web process starts (it inherits the environment); a choice made in the
  // environment already stays. Without a GPU, GL is emulated on the CPU and the engine's GL rasterizer
  // paints through that emulation: measured with the item list, its CPU rasterizer shows a search's rows
  // in 60 ms instead of 92.
  if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == nullptr && paintsWithCpu(options.painting, hasGpuRenderNode()))
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  // The checking form returns false without a display, where gtk_init would end the process before
  // a message could be printed.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "quorvane: cannot open the display; the window needs a graphical session (is DISPLAY or "
                 "WAYLAND_DISPLAY set?). The command-line client quorvane-cli works without one.\n";
    return 1;
  }
  Shell shell;
  shell.options = options;
  try {
    // Built before anything loads, because embeddedText puts it into the page when the first
    // request is served.
    shell.policy = contentSecurityPolicy(options.server, options.breachService);
  } catch (const std::exception& e) {
    std::cerr << "quorvane: " << e.what() << "\n";
    return 2;
  }
  std::shared_ptr<Storage> storage;
  try {
    storage = std::make_shared<SqliteStore>(options.dataDir / DATABASE_FILE_NAME);
  } catch (const std::exception& e) {
    std::cerr << "quorvane: the local database cannot be opened: " << e.what() << "\n";
    return 1;
  }

  // WebKit keeps nothing of its own on disk: the client's state lives in its own store.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (context == nullptr) {
    std::cerr << "quorvane: the web view cannot start.\n";
    return 1;
  }
  // Registered before the view loads its first address; the shell pointer reaches serveRequest as
  // its data.
  webkit_web_context_register_uri_scheme(context, std::string(APP_SCHEME).c_str(), serveRequest, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Without this the page would not count as a secure context, and the browser features limited to
  // such contexts would be absent.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(APP_SCHEME).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(APP_SCHEME).c_str());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive while nobody listens.
  g_signal_connect(content, "script-message-with-reply-received::qv", G_CALLBACK(receiveCall), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);

  // These properties can be set only while the view is constructed, hence g_object_new with all of
  // them at once.
  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                            nullptr));
  if (shell.view == nullptr) {
    std::cerr << "quorvane: the web view cannot start.\n";
    return 1;
  }
  // A driven window closes when its driver ends the session (WebKit asks the view to close); otherwise
  // the program would outlive the session that started it.
  if (options.automation)
    g_signal_connect(shell.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       Shell& driven = *static_cast<Shell*>(data);
                       if (driven.window != nullptr) gtk_widget_destroy(driven.window);
                     }),
                     &shell);
  automationView = shell.view;
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decidePolicy), &shell);
  // A null result refuses the new view, so window.open gives the page nothing.
  g_signal_connect(shell.view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // No context menu of the engine (reload, inspect, back): the page offers what it needs itself.
  g_signal_connect(shell.view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                  -> gboolean { return TRUE; }),
                   nullptr);
  // The page starts loading now: the engine's processes start while the window and the App are built (no
  // call can arrive before the main loop runs).
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) timing("page-loaded");
                   }),
                   nullptr);
  // The root address maps to "/index.html" in mapRequestToKey.
  webkit_web_view_load_uri(shell.view, (std::string(APP_ORIGIN) + "/").c_str());

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), "Quorvane");
  gtk_window_set_default_size(GTK_WINDOW(shell.window), 1024, 768);
  // Without an icon the window keeps the default one. The window holds its own reference, so the
  // one from here is released.
  if (GdkPixbuf* icon = windowIcon()) {
    gtk_window_set_icon(GTK_WINDOW(shell.window), icon);
    g_object_unref(icon);
  }
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(shell.window), accel);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), buildMenu(shell, accel), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(shell.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(shell.window), box);
  // The view is a drop target of its own and would take the files first; with that removed, drops
  // reach the window and filesDropped.
  gtk_drag_dest_unset(GTK_WIDGET(shell.view));
  gtk_drag_dest_set(shell.window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(shell.window);
  g_signal_connect(shell.window, "drag-data-received", G_CALLBACK(filesDropped), &shell);
  // Closing the window destroys it, which ends gtk_main below and starts the shutdown.
  g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // Pushes may come from the host's thread. The message moves into the queued function, so it is
  // still there when the main loop gets to it.
  shell.host = std::make_unique<AppHost>(options, [&shell](std::string message) {
    runOnMainThread([&shell, message = std::move(message)] { sendToPage(shell, message); });
  });
  // Needs the host's executor and the window, so it can be made only after both.
  auto platform = std::make_shared<DesktopPlatform>(storage, shell.host->executor(), GTK_WINDOW(shell.window),
                                                    webkit_settings_get_user_agent(settings));
  // Tests cannot drive the native file choosers: under automation they may answer with a given image and
  // save into a given directory.
  if (const char* image = std::getenv("QUORVANE_AUTOMATION_IMAGE"); options.automation && image && *image)
    platform->answerImageChooserWith(image);
  // Takes effect only together with the automation option, so the variable alone changes nothing
  // in a normal run; an empty value is ignored.
  if (const char* directory = std::getenv("QUORVANE_AUTOMATION_SAVE_DIR"); options.automation && directory && *directory)
    platform->answerSaveChooserWith(directory);
  // Set before the host starts, so its first work already finds a platform through getPlatform.
  setPlatform(std::move(platform));
  // The host asks for texts by key: "en" is read from "/locale/en.json", and an unknown key gives
  // nothing.
  shell.host->start([&shell](std::string_view key) { return embeddedText(shell, "/locale/" + std::string(key) + ".json"); });

  gtk_widget_show_all(shell.window);
  gtk_window_present(GTK_WINDOW(shell.window));
  timing("window-shown");
  gtk_main();

  // The host stops while the platform is still set, so work that is ending can still reach it.
  shell.host->stop();
  setPlatform(nullptr);
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}

}  // namespace qv::desktop
