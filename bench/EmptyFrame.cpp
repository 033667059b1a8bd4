// The least a toolkit program does before its window is mapped: the
// yardstick for Quorell's start-up in bench/window-typing.sh.
#include <wx/app.h>
#include <wx/frame.h>

class EmptyFrameApp : public wxApp {
public:
    bool OnInit() override {
        (new wxFrame(nullptr, wxID_ANY, "empty"))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(EmptyFrameApp);
