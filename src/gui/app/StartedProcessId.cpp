#include "gui/app/StartedProcessId.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include "core/util/PrivateProcess.h"

namespace {

// Runs as "map" is emitted, before the window is shown: GDK has written its
// own pid when it made the window, and the window manager reads it on map.
gboolean NameOnMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    GObject* object = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
    if (object != nullptr && GTK_IS_WINDOW(object)) {
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object))) {
            // Format 32 is given as longs.
            const long pid = StartedProcess();
            gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_PID"),
                                gdk_atom_intern_static_string("CARDINAL"), 32,
                                GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(&pid), 1);
        }
    }
    return TRUE;
}

}  // namespace

void NameStartedProcessOnWindows() {
    if (StartedProcess() == ::getpid()) {
        return;
    }
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, NameOnMap, nullptr,
                               nullptr);
}
