// The main area's third view: it shows nothing and only takes the area when asked to.
#pragma once

#include <wx/window.h>

namespace rwbrowser {

class CThumbnailsView : public wxWindow {
public:
    explicit CThumbnailsView(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ThumbnailsView")
    {
        Hide();
    }
};

}  // namespace rwbrowser
