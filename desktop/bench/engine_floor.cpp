// quorvane-engine-floor: the least a WebKitGTK window can do at start-up on this machine, to set the
// window's cold-start figure beside: one window with an ephemeral web view whose inline page makes one
// script call as soon as its script runs. It prints the same moment as quorvane with QUORVANE_TIMING.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("quorvane-engine-floor: cannot open the display\n", stderr);
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                     std::fputs("quorvane-timing first-call\n", stderr);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  auto* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><p>Floor</p><script>"
                            "window.webkit.messageHandlers.floor.postMessage('ready')</script>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
