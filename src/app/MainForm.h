#pragma once
// The main window: the host list above the options panel, the check timer, the update client,
// the tray icon and the session-end watcher; it keeps the hosts current at the service.
#include "app/UpdateLog.h"
#include "platform/net/IdHTTP.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Icon.h"
#include "settings/IniFiles.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Timer.h"

#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TPopupMenu;
class TTray;
class TQueryEndSession;
class TWakeTicks;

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
    // Runs while the settings file has not been read yet or holds changes that could not be
    // written: reads it at last, or lands them, as soon as the file allows.
    TTimer* tmrSettings;
    // The ticks that a resume or a change of the machine's addresses asks for.
    TWakeTicks* WakeTicks;
    TButton* cmdAddHost;
    TButton* cmdDeleteHost;
    TIdHTTPComponent* HTTP;
    // The tray icon's menu: Show ORBU, Update All Now, Start With Windows, View Update Log, Exit.
    TPopupMenu* mnuTray;
    // A row's menu (a right click, Shift+F10, the context-menu key): Edit Host, Update Now, Delete Host.
    TPopupMenu* mnuHost;
    enum : int { kHostMenuEdit = 0, kHostMenuUpdate, kHostMenuDelete };
    TTray* Tray;
    TQueryEndSession* QueryEndSession;

    void FormCreate(TObject* Sender);
    void FormPaint(TObject* Sender);
    void FormDestroy(TObject* Sender);
    // The tray icon, held since the tray was made, goes to the shell (once; later calls do
    // nothing): with the state the start has left it in, the first tick's balloon after it. Its
    // time is once the window is on the screen, which does not need it; a start that handles
    // messages first (while it waits on the network) or shows an error box adds it before that.
    void ShowTrayIcon();

    // The one way out, for the close box, the end of the session and the tray menu's Exit: a
    // waiting exchange or echo request is abandoned at once and records nothing, then the
    // window closes, which ends the message loop; the settings are saved as it is destroyed.
    void Quit();
    void WndProc(TMessage& message) override;

    void OpenSettings();
    void LoadConfig();
    void LoadHosts();
    void SaveConfig();
    void CloseSettings();
    void tmrSettingsTimer(TObject* Sender);
    // The settings file has been read and applied (at start, or later once it could be read).
    bool SettingsApplied() const { return FSettingsApplied; }

    void UpdateHost(const std::string& key);

    // What a host's row shows, kept in memory: its status and its last message. The row's texts
    // are drawn from it; nothing reads them back.
    struct THostState {
        bool updated = false;
        std::string message;
    };
    // nullptr for a row the window did not fill.
    const THostState* HostState(const TListItem* row) const;
    // Sets the row's state and shows it.
    void ShowHostState(TListItem* row, const THostState& state);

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
    // The one busy check of the commands: while an update is in progress (the check timer is
    // stopped) a command that would start an exchange or change the rows is refused with the
    // "Please Wait" box; true when it refused.
    bool RefusedWhileUpdating();

    // The tray menu's items and the click on a balloon.
    enum : int { kMenuShow = 0, kMenuUpdateAll, kMenuStartWithWindows, kMenuViewLog, kMenuExit = 5 };
    void mnuShowClick(TObject* Sender);
    void mnuUpdateAllClick(TObject* Sender);
    void mnuStartWithWindowsClick(TObject* Sender);
    void mnuViewLogClick(TObject* Sender);
    void mnuExitClick(TObject* Sender);
    void mnuTrayPopup(TObject* Sender);

    // The log of exchanges, address changes and settings failures.
    TUpdateLog& UpdateLog() { return FLog; }
    // The tray shows the warning picture.
    bool TrayWarning() const { return FTrayWarning; }
    // "22.12.2026 08:40" in the user's short date and time format; empty for no time stamp.
    static std::string LastTryText(double stamp);
    static std::string LastTryText(const SYSTEMTIME& time);

    // The settings object, opened again when it has been released (after the session-end query).
    TIniFile& Settings();
    bool SettingsOpen() const { return FIniFile != nullptr; }

private:
    // One tick; false when it ended in an error (already shown, the timer running again).
    bool RunTick();
    // Runs a command's exchanges in order with the check timer stopped; an error is shown, ends
    // the run, and the timer starts again after it.
    void RunExchange(const std::vector<std::string>& keys);
    template <class Rule>
    void RunPass(Rule rule);
    unsigned FPassExchanges = 0;  // exchanges made by the passes so far
    // Which of the three passes would find a row, from one walk that reads each row's values once.
    struct TDuePasses {
        bool retry = false, refresh = false, changed = false;
    };
    TDuePasses DuePasses();
    // Shows an error in the default box; a failed write of the settings also goes to the log.
    void ReportError(const std::exception& error);
    // A failed write of the settings goes to the log; other errors do not.
    void LogSettingsFailure(const std::exception& error);
    // The tray's picture and second tip line from the rows' statuses. During a tick or a
    // command's exchanges (a TrayBatch) it is shown once, at the end or before an error box: each
    // change is a call to the shell's process, and one per exchange cost more than the exchange.
    void ShowTrayState();
    void ShowPendingTrayState();
    class TrayBatch;
    // Remembers the outcome of a host's exchange; a host that newly fails waits for the balloon.
    void NoteOutcome(const std::string& key, bool updated, const std::string& message);
    // One balloon for the hosts that newly failed since the last one.
    void ShowFailureBalloon();
    // The settings timer runs while there is something to read or to write; the first change
    // kept in memory is said once.
    void WatchSettings();
    // The file's hosts and settings, once it can be read after it could not at the start.
    void ApplyLateSettings();
    // A new row for the host, sorted into place, with its state and last try.
    TListItem* AddHostRow(const std::string& key, const THostState& state, const std::string& lastTry);
    void ShowRowStatus(TListItem* row, bool updated);
    void ShowRowMessage(TListItem* row, const std::string& message);
    // Each window setting once: its key, how it is taken from the window and how it is applied.
    // LoadConfig applies them and SaveConfig writes them, in the order of the key list's window
    // part (ORBU_WINDOW_KEYS), each through its binding (TWindowBindings).
    template <class Visit>
    void ForEachWindowSetting(Visit&& visit);
    class TWindowBindings;
    // A detection that found no address, logged when it differs from the last one.
    void NoteNoAddress(const std::string& method, const std::string& why);

    std::unique_ptr<TIniFile> FIniFile;
    // The file as the log's setting was read from it before OpenSettings (the start's first
    // detection logs): OpenSettings takes it over, so the start reads the file once.
    std::unique_ptr<TIniFile> FStartSettings;
    bool FSettingsOpened = false;   // OpenSettings has run
    bool FSettingsApplied = false;
    bool FToldUnwritable = false;   // the folder's note has been shown
    bool FFirstPaint = true;
    bool FShowAfterFirstPaint = false;   // a second start asked to show the window before it
    TIcon FNormalIcon;
    TIcon FWarningIcon;
    bool FTrayWarning = false;
    int FTrayBatchDepth = 0;
    bool FTrayStale = false;
    bool FTrayIconHeld = true;   // until ShowTrayIcon
    std::unordered_map<const TListItem*, THostState> FHostStates;
    std::map<std::string, bool> FOutcomes;                          // by host key: updated
    std::vector<std::pair<std::string, std::string>> FNewFailures;   // host key, message
    TUpdateLog FLog;
    std::string FLastNoAddress;   // method and reason of the last detection without one
    // Abandonments when the running tick began: once one happens, the tick starts no more.
    unsigned FTickAbandonMark = 0;
};

extern TfrmORBU* frmORBU;
