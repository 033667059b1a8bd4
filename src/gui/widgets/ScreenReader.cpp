/*
 * Passes names, descriptions, roles and live-region marks to ATK through a widget's accessible
 * object. The name, description and role setters do nothing when there is no such object. Live
 * regions work differently: one ATK class has its attribute lookup replaced, and the single
 * objects to be announced are marked.
 */
#include "gui/widgets/ScreenReader.h"

#include <gtk/gtk.h>
#include <wx/string.h>
#include <wx/window.h>

namespace {

AtkObject* AccessibleOf(wxWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

const char kLiveMark[] = "quorell-live-region";

// The toolkit's objects offer no way to add attributes to one of them: the
// class's own lookup is wrapped once, and adds the live region's attributes
// to the objects marked.
struct WrappedAttributes {
    AtkObjectClass* klass = nullptr;
    AtkAttributeSet* (*original)(AtkObject*) = nullptr;
};
WrappedAttributes g_wrapped;

AtkAttributeSet* AddAttribute(AtkAttributeSet* set, const char* name, const char* value) {
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup(name);
    attribute->value = g_strdup(value);
    // Appending to an empty (null) set creates a new head, so callers must keep the returned
    // pointer.
    return g_slist_append(set, attribute);
}

AtkAttributeSet* LiveAttributes(AtkObject* object) {
    AtkAttributeSet* set = g_wrapped.original != nullptr ? g_wrapped.original(object) : nullptr;
    // The wrapper runs for unmarked objects of the class too, which must keep their attributes
    // unchanged.
    if (g_object_get_data(G_OBJECT(object), kLiveMark) != nullptr) {
        set = AddAttribute(set, "live", "polite");
        set = AddAttribute(set, "container-live", "polite");
        set = AddAttribute(set, "atomic", "true");
    }
    return set;
}

}  // namespace

void NameForScreenReaders(wxWindow* window, const wxString& name) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_name(accessible, name.utf8_str());
    }
}

void DescribeForScreenReaders(wxWindow* window, const wxString& description) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_description(accessible, description.utf8_str());
    }
}

void ShowAsImageToScreenReaders(wxWindow* window) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_role(accessible, ATK_ROLE_IMAGE);
    }
}

void ShowAsDialogToScreenReaders(wxWindow* window) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_role(accessible, ATK_ROLE_DIALOG);
    }
}

bool AnnounceChangesToScreenReaders(wxWindow* window) {
    AtkObject* accessible = AccessibleOf(window);
    if (accessible == nullptr) {
        return false;
    }
    AtkObjectClass* klass = ATK_OBJECT_GET_CLASS(accessible);
    // The first window decides which class is wrapped. Doing this again would save LiveAttributes
    // as its own original, and it would then call itself without end.
    if (g_wrapped.klass == nullptr) {
        g_wrapped.klass = klass;
        g_wrapped.original = klass->get_attributes;
        klass->get_attributes = LiveAttributes;
    } else if (g_wrapped.klass != klass) {
        // Only one original is kept, so an object of another class is refused and stays unmarked.
        return false;
    }
    g_object_set_data(G_OBJECT(accessible), kLiveMark, GINT_TO_POINTER(1));
    return true;
}
