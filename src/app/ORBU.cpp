// Program entry: network start-up, the two windows, the message loop, and shutdown in reverse.
#include "app/MainForm.h"
#include "app/OneCopy.h"
#include "detect/GetIPUnit.h"
#include "dialogs/AddHostForm.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/ui/Application.h"
#include "settings/SettingsKeys.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // One copy per settings file: a second start brings the first to the front and ends before
    // it starts the network, reads or writes a file or adds an icon.
    TOneCopy copy(settings::SettingsFileName());
    if (copy.Second()) {
        copy.ShowFirst();
        return 0;
    }
    GetIPUnitInitialize();
    {
        auto* app = new TApplication();
        // Blocking network calls handle window messages through the application's own loop.
        TIdAntiFreeze::ProcessMessagesHook = [] {
            if (Application) Application->ProcessMessages();
        };
        Application->Initialize();
        Application->SetTitle("ORBU");
        Application->CreateForm(frmORBU);
        // The tray icon and the add-host dialog are no part of the window: they come as soon as
        // the window is up, before any message is handled, instead of keeping it from the screen.
        Application->Run([] {
            frmORBU->ShowTrayIcon();
            Application->CreateForm(frmAddHost);
        });
        TComponent::Free(app);
        TIdAntiFreeze::ProcessMessagesHook = nullptr;
    }
    GetIPUnitFinalize();
    return 0;
}
