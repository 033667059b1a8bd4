#pragma once

#include <memory>

class PasswordFields;
class PasswordGenerator;
class SecretClipboard;
class wxTextCtrl;
class wxWindow;

/// Generate Password: asks for a length, draws a password of it with the
/// characters the preferences give at that moment, and puts it whole into
/// the shown password field, or says why not and leaves the field as it was;
/// offers it to the clipboard when the user asks.
class GeneratePasswordCommand {
public:
    GeneratePasswordCommand();
    ~GeneratePasswordCommand();

    GeneratePasswordCommand(const GeneratePasswordCommand&) = delete;
    GeneratePasswordCommand& operator=(const GeneratePasswordCommand&) = delete;

    PasswordGenerator& Generator() { return *m_generator; }
    /// Replaces the generator the command draws with; none keeps the one held.
    void SetGenerator(std::unique_ptr<PasswordGenerator> generator);

    /// Runs the command over `parent` (the dialog's and the message's),
    /// into `field`, one of `fields`.
    void Run(wxWindow* parent, PasswordFields& fields, wxTextCtrl* field,
             SecretClipboard& clipboard);

private:
    std::unique_ptr<PasswordGenerator> m_generator;
};
