#include "gui/clipboard/ClipboardOwner.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib-xcb.h>
#include <gdk/gdkx.h>
#endif

bool OwnedByThisProgram(GtkClipboard* clipboard) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_clipboard_get_display(clipboard);
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* x = gdk_x11_display_get_xdisplay(display);
        const Window owner = XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False));
        // Every window this connection made has an id from its own range.
        const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(x));
        return owner != None &&
               (owner & ~static_cast<Window>(setup->resource_id_mask)) == setup->resource_id_base;
    }
#endif
    // The compositor refuses a clear older than another client's copy.
    (void)clipboard;
    return true;
}
