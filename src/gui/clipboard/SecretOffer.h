#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>

class wxImage;
class wxString;

/// One offer for the clipboard: the data in every form GTK can give it (all
/// image targets for a picture, all text targets for a text), plus the
/// "x-kde-passwordManagerHint" target reading "secret", by which clipboard
/// managers know to keep it out of their history. A text is wiped when the
/// offer goes.
class SecretOffer {
public:
    /// The target name and value clipboard managers look for.
    static const char* const kHintFormat;
    static const char* const kHintValue;

    /// Null when there is no memory for the picture.
    static std::unique_ptr<SecretOffer> Image(const wxImage& image);
    static std::unique_ptr<SecretOffer> Text(const wxString& text);
    ~SecretOffer();

    SecretOffer(const SecretOffer&) = delete;
    SecretOffer& operator=(const SecretOffer&) = delete;

    /// Every target offered, the hint among them.
    GtkTargetList* Targets() const { return m_targets.get(); }

    /// Answers a request for the target that `info` (from Targets()) names.
    void Serve(GtkSelectionData* data, guint info) const;

    /// Expires when the offer is destroyed, which the clipboard does once
    /// it holds something else, whoever put it there.
    std::weak_ptr<const void> Presence() const { return m_presence; }

private:
    SecretOffer();

    struct UnrefTargets {
        void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
    };
    struct UnrefPixbuf {
        void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
    };

    std::unique_ptr<GtkTargetList, UnrefTargets> m_targets;
    std::unique_ptr<GdkPixbuf, UnrefPixbuf> m_pixbuf;
    std::string m_text;  // UTF-8
    std::shared_ptr<const void> m_presence;
};
