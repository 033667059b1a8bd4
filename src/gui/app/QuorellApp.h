#pragma once

#include <wx/app.h>

#include "core/crypto/OpenSSLInitializer.h"

/// The process: sets up the crypto library for its whole life, the image
/// libraries and the settings store in OnInit, then shows the main frame.
class QuorellApp : public wxApp {
public:
    /// Registers the image handlers, initialises ImageMagick, installs the
    /// settings store and shows the main frame. Always true.
    bool OnInit() override;
    /// The toolkit's default: deletes the global settings store.
    int OnExit() override;
    /// An exception that escaped an event handler is reported, and the
    /// program goes on: true.
    bool OnExceptionInMainLoop() override;
    /// One that escaped outside the main loop is reported before the end.
    void OnUnhandledException() override;

private:
    OpenSSLInitializer m_openssl;  // constructed after wxApp, destroyed before it
};
