#pragma once

#include <functional>
#include <utility>

#include <wx/testing.h>

namespace testsupport {

/// Expects a dialog of type T and runs `act` on it instead of showing it;
/// `act` returns what ShowModal is to return.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T*)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(T* dialog) const override { return m_act(dialog); }

private:
    std::function<int(T*)> m_act;
};

}  // namespace testsupport
