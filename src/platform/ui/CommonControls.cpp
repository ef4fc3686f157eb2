#include "platform/ui/CommonControls.h"

#include "platform/Win.h"

#include <commctrl.h>

bool LoadCommonControls() {
    static const bool loaded = [] {
        // By name, as the import was: the manifest's activation context maps it to version 6 in the
        // system's side-by-side store before any folder is searched. A full path would bypass
        // that and give version 5.
        HMODULE module = LoadLibraryW(L"comctl32.dll");
        if (!module) return false;
        const auto init = reinterpret_cast<decltype(&InitCommonControlsEx)>(
            reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")));
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        return init && init(&icc) != FALSE;
    }();
    return loaded;
}
