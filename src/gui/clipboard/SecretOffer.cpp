/*
 * Builds clipboard offers from a picture or a text and answers GTK's requests for them. The
 * factories fill the target list and tag each entry with a TargetInfo number; GTK hands that
 * number back to Serve, which uses it to tell the hint from the data. An offer holds its own copy
 * of the content, so the source may change once the factory returns.
 */
#include "gui/clipboard/SecretOffer.h"

#include <cstring>

#include <wx/image.h>

#include "gui/text/SecretText.h"

namespace {

enum TargetInfo : guint { kData, kHint };

}  // namespace

const char* const SecretOffer::kHintFormat = "x-kde-passwordManagerHint";
const char* const SecretOffer::kHintValue = "secret";

// The char's value is never read: the offer holds the only strong reference, so the weak pointers
// from Presence expire with it.
SecretOffer::SecretOffer()
    : m_targets(gtk_target_list_new(nullptr, 0)), m_presence(std::make_shared<char>()) {}

SecretOffer::~SecretOffer() {
    SecureWipe(m_text);
}

std::unique_ptr<SecretOffer> SecretOffer::Image(const wxImage& image) {
    std::unique_ptr<SecretOffer> offer(new SecretOffer);
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const bool alpha = image.HasAlpha();
    offer->m_pixbuf.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
    if (!offer->m_pixbuf) {
        return nullptr;  // no memory for it
    }
    // GdkPixbuf may pad its rows, so each starts at y * stride. wxImage packs colour and opacity
    // in separate unpadded arrays: at width 10, pixel x = 3, y = 2 has its colour from byte 69 and
    // its opacity at 23.
    const int stride = gdk_pixbuf_get_rowstride(offer->m_pixbuf.get());
    guchar* rows = gdk_pixbuf_get_pixels(offer->m_pixbuf.get());
    const unsigned char* rgb = image.GetData();
    const unsigned char* opacity = image.GetAlpha();
    for (int y = 0; y < height; ++y) {
        guchar* out = rows + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width + x;
            *out++ = rgb[3 * at];
            *out++ = rgb[3 * at + 1];
            *out++ = rgb[3 * at + 2];
            if (alpha) {
                *out++ = opacity[at];
            }
        }
    }
    // TRUE keeps to formats GTK can write, as Serve must encode the picture into whichever is
    // asked for.
    gtk_target_list_add_image_targets(offer->Targets(), kData, TRUE);
    gtk_target_list_add(offer->Targets(), gdk_atom_intern_static_string(kHintFormat), 0, kHint);
    return offer;
}

std::unique_ptr<SecretOffer> SecretOffer::Text(const wxString& text) {
    std::unique_ptr<SecretOffer> offer(new SecretOffer);
    offer->m_text = SecretUtf8(text);
    gtk_target_list_add_text_targets(offer->Targets(), kData);
    gtk_target_list_add(offer->Targets(), gdk_atom_intern_static_string(kHintFormat), 0, kHint);
    return offer;
}

void SecretOffer::Serve(GtkSelectionData* data, guint info) const {
    if (info == kHint) {
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(kHintValue),
                               static_cast<gint>(std::strlen(kHintValue)));
    } else if (m_pixbuf) {
        gtk_selection_data_set_pixbuf(data, m_pixbuf.get());
    } else {
        gtk_selection_data_set_text(data, m_text.data(), static_cast<gint>(m_text.size()));
    }
}
