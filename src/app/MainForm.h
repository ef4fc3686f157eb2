#pragma once
// The main window: the host list above the options panel, the check timer, the update client,
// the tray icon and the session-end watcher; it keeps the hosts current at the service.
#include "platform/net/IdHTTP.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "settings/IniFiles.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Timer.h"

#include <memory>
#include <string>
#include <vector>

class TTray;
class TQueryEndSession;

// The update client as a component of the window, so that it is created in design order and
// destroyed with the window's other components.
class TIdHTTPComponent : public TComponent, public TIdHTTP {
public:
    explicit TIdHTTPComponent(TComponent* AOwner) : TComponent(AOwner) {}
};

class TfrmORBU : public TForm {
public:
    explicit TfrmORBU(TComponent* AOwner);
    ~TfrmORBU() override;

    TPanel* pnlOptions;
    TListView* lvHosts;
    TEdit* txtLocalIP;
    TLabel* lblIPDetectionMethod;
    TRadioButton* rbnModem;
    TRadioButton* rbnCableDSL;
    TRadioButton* rbnLAN;
    TLabel* lblCurrentLocalIP;
    TButton* cmdUpdateHost;
    TTimer* tmrGetIP;
    TButton* cmdAddHost;
    TButton* cmdDeleteHost;
    TIdHTTPComponent* HTTP;
    TTray* Tray;
    TQueryEndSession* QueryEndSession;

    void FormCreate(TObject* Sender);
    void FormPaint(TObject* Sender);
    void FormDestroy(TObject* Sender);

    void OpenSettings();
    void LoadConfig();
    void LoadHosts();
    void SaveConfig();
    void CloseSettings();

    void UpdateHost(const std::string& key);

    void tmrGetIPTimer(TObject* Sender);
    void RetryFailedHosts();
    void RefreshStaleHosts();
    void UpdateChangedHosts();
    void IPDetectionChange(TObject* Sender);
    void txtLocalIPChange(TObject* Sender);

    void DetectIP();

    void cmdAddHostClick(TObject* Sender);
    void cmdDeleteHostClick(TObject* Sender);
    void cmdUpdateHostClick(TObject* Sender);
    // A double click on a row, or Enter on the selected row: edit that host.
    void lvHostsItemActivate(TObject* Sender);
    void EditHost(TListItem* row);

    // The settings object, opened again when it has been released (after the session-end query).
    TIniFile& Settings();
    bool SettingsOpen() const { return FIniFile != nullptr; }

private:
    // One tick; false when it ended in an error (already shown, the timer running again).
    bool RunTick();
    // Runs one command's exchange with the check timer stopped; an error is shown and the timer
    // starts again after it.
    void RunExchange(const std::string& key);
    template <class Rule>
    void RunPass(Rule rule);
    void ShowPleaseWait();

    std::unique_ptr<TIniFile> FIniFile;
    bool FFirstPaint = true;
};

extern TfrmORBU* frmORBU;
