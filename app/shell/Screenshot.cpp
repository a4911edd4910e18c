/*
 * Copies the pixels of the window's GDK surface into a pixbuf and encodes that as PNG, returning
 * false at the first step that fails. The window pointer must not be null.
 */
#include "Screenshot.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace rwshell {

bool SaveWindowScreenshot(wxWindow* window, const std::string& pngPath)
{
    GtkWidget* widget = window->GetHandle();
    if (widget == nullptr)
        return false;
    // Null until GTK has realized the widget.
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (gdkWindow == nullptr)
        return false;
    int width = gdk_window_get_width(gdkWindow);
    int height = gdk_window_get_height(gdkWindow);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, width, height);
    if (pixbuf == nullptr)
        return false;
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf, pngPath.c_str(), "png", &error, nullptr) != 0;
    if (error != nullptr)
        g_error_free(error);
    // The pixbuf is owned here, so it is released whether or not the save worked.
    g_object_unref(pixbuf);
    return saved;
}

}  // namespace rwshell
